// Running SDL_main as SDL's activity does (SdlMainThread on its own Java thread), with prepared
// roots that exist, and reading what the session left: the snapshot, the log, the stand-in's
// record.
#ifndef OV_BRIDGE_ENGINE_MAIN_SUPPORT_H
#define OV_BRIDGE_ENGINE_MAIN_SUPPORT_H

#include <memory>
#include <string>
#include <vector>

#include "engine_fixture_substrate.h"
#include "session/session.h"
#include "testing/bridge_test_support.h"

namespace engine_main_test {

// SDL_main on a fresh SdlMainThread; started now, joined by join().
class SdlMainRun {
 public:
  SdlMainRun();
  ~SdlMainRun();
  SdlMainRun(const SdlMainRun &) = delete;
  SdlMainRun &operator=(const SdlMainRun &) = delete;
  int join();  // SDL_main's result; fails the test when it did not end within 60 s

 private:
  jobject thread_;  // global reference
};

int runSdlMain();

// Ten roots below base, created, prepared (prepare) with setId.
std::shared_ptr<ov_bridge::Session> prepareWithRoots(const std::string &base, const std::string &setId);

// NativeRenPy.snapshot() as Java gets it.
std::string snapshotJson();

// Whether a line with this tag, priority and exact text was logged since the last clear.
bool logged(int priority, const std::string &text);
std::vector<std::string> loggedTexts(int priority);

// The stand-in substrate's record and steering (loading it into the process when needed).
EngineFixture &engineFixture();
void useFixtureSubstrate();

void writeFile(const std::string &path, const std::string &content);

}  // namespace engine_main_test

#endif
