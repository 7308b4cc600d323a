// A game's dialogs in a whole session: the engine's dialog module of the session's set reaches
// Java's showGameDialog and the game gets Java's answers.
//
// The session runs on the test variant of the bridge, which the engine's dialog backend cannot
// find by the application's library name. The application's bridge is therefore loaded beside it
// and given the Java VM as Java's load would (its JNI_OnLoad), without registering its natives a
// second time; the backend finds its dialog entry point there. The entry point needs no session,
// only the Java side that the load cached.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <jni.h>

#include <string>
#include <vector>

#include "lifecycle/e2e_tests/engine_probe.h"
#include "ov_jvm/jvm_harness.h"
#include "ov_jvm/platform_services.h"
#include "testing/game_session_fixture.h"

namespace {

namespace services = ov::jvm::services;
using bridge_test::GameSession;
using Lines = std::vector<std::string>;

void loadApplicationBridge() {
  void *bridge = dlopen(ov::jvm::engineBridgePath(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(bridge, nullptr) << dlerror();
  auto onLoad = reinterpret_cast<jint (*)(JavaVM *, void *)>(dlsym(bridge, "JNI_OnLoad"));
  ASSERT_NE(onLoad, nullptr);
  ASSERT_EQ(onLoad(ov::jvm::vm(), nullptr), JNI_VERSION_1_6);
}

Lines dialogRequests() {
  Lines requests;
  for (const std::string &call : services::calls())
    if (call.rfind("showGameDialog(", 0) == 0) requests.push_back(call);
  return requests;
}

Lines dialogLines(const GameSession &session) {
  Lines lines;
  for (const std::string &line : e2e::engineLog(session))
    if (line.rfind("dialog: ", 0) == 0) lines.push_back(line);
  return lines;
}

TEST(DialogReachesJava, TheGamesDialogsAreAnsweredByJava) {
  GameSession session(e2e::game({
      R"({"do": "dialog", "function": "tinyfd_messageBox",
          "args": ["Quit?", "Unsaved progress", "yesno", "question", 1]})",
      R"({"do": "dialog", "function": "tinyfd_inputBox", "args": ["Name", "Who are you?", ""]})",
      R"({"do": "dialog", "function": "tinyfd_colorChooser", "args": ["Tint", null, [0, 128, 255]]})"}));
  loadApplicationBridge();
  services::reset();
  services::answerText("showGameDialog", "2");
  ASSERT_EQ(session.prepare(), "");
  session.startSdlMain();
  e2e::finish(session);

  EXPECT_EQ(dialogLines(session), (Lines{"dialog: tinyfd_messageBox -> 2", "dialog: tinyfd_inputBox -> '2'",
                                         "dialog: tinyfd_colorChooser -> None"}));
  EXPECT_EQ(dialogRequests(),
            (Lines{R"(showGameDialog("{"kind":"message","title":"Quit?","message":"Unsaved progress",)"
                   R"("dialogType":"yesno","icon":"question","defaultButton":1}"))",
                   R"(showGameDialog("{"kind":"input","title":"Name","message":"Who are you?","defaultInput":"",)"
                   R"("password":false}"))",
                   R"(showGameDialog("{"kind":"color","title":"Tint","initialHex":"#0080ff"}"))"}));
}

// The cp39 set has no dialog module; the game goes on without one.
TEST(DialogReachesJava, ASetWithoutTheDialogModuleNeverAsksJava) {
  bridge_test::GameSetup setup = e2e::game(
      {R"({"do": "dialog", "function": "tinyfd_messageBox", "args": ["Quit?", "m", "ok", "info", 1]})"});
  setup.abi = "cp39";
  GameSession session(setup);
  loadApplicationBridge();
  services::reset();
  ASSERT_EQ(session.prepare(), "");
  session.startSdlMain();
  e2e::finish(session);
  EXPECT_EQ(dialogLines(session), Lines{"dialog: no renpy.tfd"});
  EXPECT_TRUE(dialogRequests().empty());
}

}  // namespace
