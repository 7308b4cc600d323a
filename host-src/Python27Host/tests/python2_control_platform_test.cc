// The control and platform modules as CPython 2.7 sees them: str and unicode arguments and
// answers, the SystemTTS type of the type adapter, and the SDL 1.2 layer's viewport and audio.
#include <SDL.h>

#include <string>

#include "channel_storage.h"
#include "module_set_binding.h"
#include "module_test_support.h"
#include "platform_test_fixture.h"

// C linkage keeps the name unmangled, so this hand-written declaration must repeat the
// definition's name and signature; the linker matches the name alone and would not notice a
// different parameter or return type.
extern "C" const OVRenPyNativeModuleSetV1 *OVRenPyAndroidNativeModuleSetCP27V1(const char *set_id);

namespace {

using Python2Platform = PlatformTest;

TEST_F(Python2Platform, TextsAreStrOrUnicodeInTheDefaultEncoding) {
  claim();
  EXPECT_EQ(eval("p.open_url('https://example.org/a')"), "True");
  EXPECT_EQ(eval("p.open_url(u'https://example.org/b')"), "True");
  EXPECT_EQ(eval("p.open_url(u'https://b\\u00fccher.example/')"),
            "exceptions.UnicodeEncodeError: 'ascii' codec can't encode character u'\\xfc' in position 9: ordinal not in range(128)");
  EXPECT_EQ(eval("p.open_url(7)"), "exceptions.TypeError: Platform service requires a string");
  // Python reads \0 followed by b as a NUL and a b. An embedded NUL answers False, whereas an
  // argument of the wrong type raises; the URL must also stay out of the recorded list below.
  EXPECT_EQ(eval("p.open_url('https://a\\0b')"), "False");
  EXPECT_EQ(eval("p.speak(u'hallo')"), "True");
  EXPECT_EQ(eval("p.speak(b'')"), "False");
  EXPECT_EQ(eval("p.check_permission(3.5)"), "exceptions.TypeError: Platform service requires a string");
  // Taken after the last eval: std::mutex is not recursive, so a host call that locked it on this
  // thread would deadlock under an earlier guard.
  std::lock_guard<std::mutex> lock(host().mutex);
  EXPECT_EQ(host().urls, (std::vector<std::string>{"https://example.org/a", "https://example.org/b"}));
  EXPECT_EQ(host().speech, (std::vector<std::string>{"hallo"}));
}

TEST_F(Python2Platform, HostTextsComeBackAsUnicodeEvenWhenMalformed) {
  // The bytes ff and fe can occur nowhere in valid UTF-8, so each becomes its own U+FFFD and the
  // readable prefix survives.
  host().locale = "de-\xff\xfe";
  EXPECT_EQ(eval("p.preferred_locale()"), "u'de-\\ufffd\\ufffd'");
  host().locale = "pt-BR";
  EXPECT_EQ(eval("p.preferred_locale()"), "u'pt-BR'");
}

TEST_F(Python2Platform, SystemTTSIsOneTypeForTheProcess) {
  // Python's "and" yields its last operand when the identity holds, so the type's name is expected
  // here; two distinct types would give False instead.
  EXPECT_EQ(eval("p.AppleTTS is p.SystemTTS and p.SystemTTS.__name__"), "'SystemTTS'");
  EXPECT_EQ(eval("p.SystemTTS.__module__"), "'_ov_renpy_platform'");
  EXPECT_EQ(eval("p.SystemTTS(1)"), "exceptions.TypeError: SystemTTS() takes no arguments");
  EXPECT_EQ(eval("p.SystemTTS(voice='x')"), "exceptions.TypeError: SystemTTS() takes no arguments");
  EXPECT_EQ(eval("type(p.SystemTTS()).__name__"), "'SystemTTS'");
  // Without its sys.modules entry the module is imported afresh rather than handed back from
  // there. The name first keeps the earlier type alive, and both names stay visible to the eval
  // that follows.
  EXPECT_EQ(run("import sys\nfirst = p.SystemTTS\ndel sys.modules['_ov_renpy_platform']\n"
                "import _ov_renpy_platform as again\n"),
            "");
  EXPECT_EQ(eval("again.SystemTTS is first"), "True");
  EXPECT_EQ(eval("p.speak.__doc__"), "None");
}

class Python2Control : public ModuleTest {
 protected:
  void SetUp() override {
    ModuleTest::SetUp();
    control_channel_init(channel);
  }
  // The initialiser runs at construction, before SetUp, so the pointer is already set when
  // control_channel_init receives it.
  OVRenPyControlChannel *channel = test_control_channel(0);
};

TEST_F(Python2Control, ShapingTakesUnicodeTextAndStrBytes) {
  // The font path is pasted into a quoted Python literal by string concatenation, so it must hold
  // no quote or backslash. The name sans then serves the later evals, hence the ASSERT.
  ASSERT_EQ(run("sans = open('" OV_TEST_DEJAVU_SANS "', 'rb').read()"), "");
  // A str is refused by the argument format, as bytes are by the Python 3 build's.
  EXPECT_EQ(eval("c._shape_text(sans, 0, 'abc', 24.0, 'ltr', 'en')"),
            "exceptions.TypeError: _shape_text() argument 3 must be unicode, not str");
  EXPECT_EQ(eval("len(c._shape_text(sans, 0, u'abc', 24.0, 'ltr', 'en')['glyphs'])"), "3");
  EXPECT_EQ(eval("type(c._shape_text(sans, 0, u'a', 24.0, 'ltr', 'en')['glyphs'][0]['rgba']).__name__"), "'str'");
  EXPECT_EQ(eval("c._font_coverage(u'font', 0, u'a')"), "exceptions.ValueError: Font data must be bytes.");
  // On a narrow CPython 2.7 build U+F0001 is stored as two code units, yet the answer has one
  // entry per character: two, not three.
  EXPECT_EQ(eval("c._font_coverage(sans, 0, u'a\\U000f0001')"), "[True, False]");
  // The last byte is alpha, 0x80 = 128, and a tint of all 255 changes nothing. Each colour is
  // scaled by 128/255: 16 gives 8, 32 gives 16 and 48 gives 24 (0x18), while alpha stays 128.
  EXPECT_EQ(eval("c._premultiply_glyph('\\x10\\x20\\x30\\x80', (255, 255, 255, 255))"), "'\\x08\\x10\\x18\\x80'");
  // Int and long are both accepted and come back as long; 0x5d0 is 1488, the Hebrew alef. A single
  // right-to-left character at the end of a left-to-right line keeps its place, so the indices
  // stay 0, 1, 2.
  EXPECT_EQ(eval("c._bidi_paragraph([97L, 98, 0x5d0])"), "([97L, 98L, 1488L], [0L, 1L, 2L], 0)");
}

TEST_F(Python2Control, AReportedViewportAlsoReachesTheSdl1Layer) {
  ASSERT_EQ(control_channel_claim(channel), 0);
  EXPECT_EQ(eval("c._publish_frame_viewport(640, 360, 0, 0, 640, 360)"), "None");
  // A zero in the fifth argument still answers None, but the report is not passed on, which is why
  // one entry is expected after two calls.
  EXPECT_EQ(eval("c._publish_frame_viewport(640, 360, 0, 0, 0, 360)"), "None");
  // ASSERT rather than EXPECT, since the next line indexes element 0.
  ASSERT_EQ(viewport_reports().sdl1.size(), 1u);
  EXPECT_EQ(viewport_reports().sdl1[0], (std::array<int, 6>{640, 360, 0, 0, 640, 360}));
  EXPECT_EQ(viewport_reports().sdl2, viewport_reports().sdl1);
  EXPECT_TRUE(viewport_reports().sdl3.empty()) << "no SDL 3 report in this build";
}

TEST_F(Python2Control, MediaCleanupQuitsBothSdlAudioCores) {
  ASSERT_EQ(bind_selected_module_set(OVRenPyAndroidNativeModuleSetCP27V1("renpy-7.8.7.25031702-cp27-android")), 0);
  const OVRenPyNativeModuleSetV1 *claimed = nullptr;
  ASSERT_EQ(claim_selected_module_set(&claimed), 0);
  // The real SDL audio subsystem is started once here, so the SDL_WasInit check after the cleanup
  // shows that it was really shut down.
  ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_AUDIO), 0) << SDL_GetError();
  // Three outstanding starts must be cleared by a single quit: the count has to reach 0 while the
  // quit counter shows 1.
  viewport_reports().sdl1_audio_inits = 3;
  EXPECT_EQ(eval("c._cleanup_media()"), "None");
  EXPECT_EQ(SDL_WasInit(SDL_INIT_AUDIO), 0u);
  EXPECT_EQ(viewport_reports().sdl1_audio_inits, 0);
  EXPECT_EQ(viewport_reports().sdl1_audio_quits, 1);
  EXPECT_EQ(viewport_reports().sdl3_audio_resets, 0);
}

TEST_F(Python2Control, TheMultiPhaseExecutorIsUnavailable) {
  // The argument count is checked before the refusal, so an empty call gives a TypeError and the
  // RuntimeError appears once one argument is passed.
  EXPECT_EQ(eval("c._exec_selected_native_module()"), "exceptions.TypeError: function takes exactly 1 argument (0 given)");
  EXPECT_EQ(eval("c._exec_selected_native_module(c)"),
            "exceptions.RuntimeError: multi-phase selected native execution is unavailable on CPython 2");
  EXPECT_EQ(eval("c.__doc__"), "'Restricted native control channel owned by Orvale.'");
}

}  // namespace
