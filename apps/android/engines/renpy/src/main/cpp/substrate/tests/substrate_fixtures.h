// Pointing the bridge's substrate loader at one of the stand-in substrates and reading what the
// stand-in recorded.
#ifndef OV_BRIDGE_SUBSTRATE_FIXTURES_H
#define OV_BRIDGE_SUBSTRATE_FIXTURES_H

#include <memory>
#include <string>

#include "fixture_substrate.h"
#include "session/loaded_substrate.h"

namespace substrate_test {

// The directory holding the variant's libvn_substrate_<abi>.so.
std::string fixtureDirectory(const std::string &variant);
// A directory that holds no substrate at all.
std::string emptyDirectory();

struct LoadOutcome {
  std::shared_ptr<ov_bridge::LoadedSubstrate> substrate;
  std::string error;
};

// Points the loader at the variant's directory and loads abi.
LoadOutcome loadVariant(const std::string &variant, const std::string &abi = "cp312");

// Whether the variant's library is loaded in the process right now.
bool variantIsLoaded(const std::string &variant, const std::string &abi = "cp312");

// The record of the stand-in behind a loaded substrate.
FixtureSubstrateCalls &fixtureCalls(const ov_bridge::LoadedSubstrate &substrate);

}  // namespace substrate_test

#endif
