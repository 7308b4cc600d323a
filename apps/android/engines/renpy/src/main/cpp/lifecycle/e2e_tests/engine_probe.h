// What whole-session tests need beside the game session: waiting for the stand-in engine's log
// lines and work run on the engine thread between the session's own tasks.
#ifndef OV_BRIDGE_E2E_ENGINE_PROBE_H
#define OV_BRIDGE_E2E_ENGINE_PROBE_H

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "testing/game_session_fixture.h"

namespace e2e {

// A game of the given steps that then exits with 0, on the substrate of abi and the stand-in engine
// of its generation.
bridge_test::GameSetup game(std::vector<std::string> steps, const std::string &abi = "cp312");

// A key press and release from Java, at time and time + 1.
void key(int scancode, int64_t time);

// Waits for the session to complete and expects SDL_main to answer 0.
void finish(bridge_test::GameSession &session);

// The engine's log.txt, one entry a line.
std::vector<std::string> engineLog(const bridge_test::GameSession &session);

// Waits until log.txt holds line (exactly) at least `occurrence` times; throws with the logs when
// the session ends first or after 60 s.
void awaitEngineLine(const bridge_test::GameSession &session, const std::string &line, int occurrence = 1);

// Prepares the session, starts SDL_main and waits until the engine reads events.
void startReading(bridge_test::GameSession &session);

// The event lines the engine logged, without window events, in the order it read them.
std::vector<std::string> inputEvents(const bridge_test::GameSession &session);

// Runs work on the engine thread, queued behind every task submitted before, and waits for it
// (throws after 30 s). Tasks run only while the session has a runtime.
void onEngine(const std::function<void()> &work);

}  // namespace e2e

#endif
