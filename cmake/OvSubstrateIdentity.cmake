# ov_substrate_identity(<target> <abi> <X.Y> <initializer-abi>): the compile definitions that make
# <target>'s sources a build of the <abi> substrate (cp312, cp39, cp27): its ABI tag, interpreter
# line, initializer ABI (1 Python 2, 2 Python 3) and the names of its descriptor accessor and
# module-set lookup. The substrates and the tests that build their sources directly share it.
function(ov_substrate_identity target abi line initializer_abi)
  string(TOUPPER ${abi} tag)
  target_compile_definitions(${target} PRIVATE
    OV_SUBSTRATE_ABI="${abi}"
    OV_SUBSTRATE_PYTHON_LINE="${line}"
    OV_SUBSTRATE_INITIALIZER_ABI=${initializer_abi}
    OV_SUBSTRATE_DESCRIPTOR_ACCESSOR=OVRenPySubstrate${tag}V1
    OV_SUBSTRATE_MODULE_SET_LOOKUP=OVRenPyAndroidNativeModuleSet${tag}V1)
endfunction()
