// Host keys as SDL key events with the modifier state SDL would keep, the two host commands the
// backend takes (tap scancode 22, begin text input), and host text as SDL_TEXTINPUT chunks that
// never cut a character.
#include <cstring>
#include <string>
#include <vector>

#include "ov_renpy/runtime_codes.h"
#include "sdl2_backend_fixture.h"

namespace sdl2_test {
namespace {

// Adds two text helpers to the shared backend fixture. Tests call start() first, then alternate a
// send with take(), so that a check sees the events of its own send.
class Sdl2KeysText : public Sdl2BackendTest {
 protected:
  // Passes the byte length explicitly, so an empty string reaches the backend as length 0 rather
  // than being recognised by its terminator.
  int send_text(const std::string &text) {
    return backend->send_text(text.data(), static_cast<uint32_t>(text.size()));
  }
  // Returns the queued SDL_TEXTINPUT payloads in queue order, one string per event. SDL keeps the
  // payload as a terminated char array inside the event, so copying it into a std::string ends at
  // the terminator.
  std::vector<std::string> pushed_texts() {
    std::vector<std::string> out;
    for (const SDL_Event &e : take({SDL_TEXTINPUT})) out.emplace_back(e.text.text);
    return out;
  }
};

TEST_F(Sdl2KeysText, KeysCarryRepeatAndTheModifiersHeld) {
  start();
  struct Step {
    const char *name;
    uint32_t type;
    SDL_Scancode scancode;
    Uint32 event;
    Uint8 repeat;
    Uint16 mod;  // the event's modifiers, also SDL's state afterwards
  } steps[] = {
      {"a down", OV_RENPY_INPUT_KEY_DOWN, SDL_SCANCODE_A, SDL_KEYDOWN, 0, KMOD_NONE},
      {"a again is a repeat", OV_RENPY_INPUT_KEY_DOWN, SDL_SCANCODE_A, SDL_KEYDOWN, 1, KMOD_NONE},
      {"a up", OV_RENPY_INPUT_KEY_UP, SDL_SCANCODE_A, SDL_KEYUP, 0, KMOD_NONE},
      {"left shift down", OV_RENPY_INPUT_KEY_DOWN, SDL_SCANCODE_LSHIFT, SDL_KEYDOWN, 0, KMOD_LSHIFT},
      {"right alt down", OV_RENPY_INPUT_KEY_DOWN, SDL_SCANCODE_RALT, SDL_KEYDOWN, 0, KMOD_LSHIFT | KMOD_RALT},
      {"b with both", OV_RENPY_INPUT_KEY_DOWN, SDL_SCANCODE_B, SDL_KEYDOWN, 0, KMOD_LSHIFT | KMOD_RALT},
      {"left shift up", OV_RENPY_INPUT_KEY_UP, SDL_SCANCODE_LSHIFT, SDL_KEYUP, 0, KMOD_RALT},
      {"right alt up", OV_RENPY_INPUT_KEY_UP, SDL_SCANCODE_RALT, SDL_KEYUP, 0, KMOD_NONE},
      {"right GUI down", OV_RENPY_INPUT_KEY_DOWN, SDL_SCANCODE_RGUI, SDL_KEYDOWN, 0, KMOD_RGUI},
      {"right GUI up", OV_RENPY_INPUT_KEY_UP, SDL_SCANCODE_RGUI, SDL_KEYUP, 0, KMOD_NONE},
  };
  // The rows form one running sequence in a single session. "b with both" expects KMOD_LSHIFT |
  // KMOD_RALT because the two rows before it left those keys down, so moving or removing a row
  // changes what later rows should expect.
  for (const Step &s : steps) {
    SCOPED_TRACE(s.name);
    ASSERT_EQ(send_key(s.type, s.scancode), 0);
    std::vector<SDL_Event> events = take({SDL_KEYDOWN, SDL_KEYUP});
    // One key call gives exactly one event, and the assertion also guards the events[0] access
    // below.
    ASSERT_EQ(events.size(), 1u);
    const SDL_KeyboardEvent &key = events[0].key;
    EXPECT_EQ(key.type, s.event);
    EXPECT_EQ(key.state, s.event == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED);
    EXPECT_EQ(key.repeat, s.repeat);
    EXPECT_EQ(key.keysym.scancode, s.scancode);
    EXPECT_EQ(key.keysym.sym, SDL_GetKeyFromScancode(s.scancode));
    // The event carries the state after its own key has taken effect: left shift going down
    // already reports KMOD_LSHIFT, and left shift going up reports just the KMOD_RALT that is
    // still held.
    EXPECT_EQ(key.keysym.mod, s.mod);
    EXPECT_EQ(key.windowID, SDL_GetWindowID(window));
    EXPECT_EQ(SDL_GetModState(), s.mod);
  }
  // Accepted scancodes run from 1 to 511. Zero is SDL_SCANCODE_UNKNOWN and 512 is
  // SDL_NUM_SCANCODES, one past the end of SDL's key table, so both directions refuse them.
  for (int32_t scancode : {0, -1, 512}) {
    EXPECT_EQ(send_key(OV_RENPY_INPUT_KEY_DOWN, scancode), OV_RENPY_STATUS_INVALID) << scancode;
    EXPECT_EQ(send_key(OV_RENPY_INPUT_KEY_UP, scancode), OV_RENPY_STATUS_INVALID) << scancode;
  }
  EXPECT_EQ(send_key(OV_RENPY_INPUT_KEY_DOWN, 511), 0) << "the last scancode";
  EXPECT_TRUE(take({SDL_KEYDOWN}).size() == 1);
}

// Caps, num and scroll lock toggle on a fresh press only: a repeat or a release leaves them.
TEST_F(Sdl2KeysText, LockKeysToggleOnAFreshPress) {
  start();
  struct Lock {
    SDL_Scancode scancode;
    SDL_Keymod bit;
  } locks[] = {{SDL_SCANCODE_CAPSLOCK, KMOD_CAPS}, {SDL_SCANCODE_NUMLOCKCLEAR, KMOD_NUM},
               {SDL_SCANCODE_SCROLLLOCK, KMOD_SCROLL}};
  for (const Lock &lock : locks) {
    SCOPED_TRACE(SDL_GetScancodeName(lock.scancode));
    // The first press turns the lock on, the repeat and the release keep it, the second fresh
    // press turns it off and the last release keeps it off. Ending with the lock off and the key
    // up means the next lock starts from the same state.
    struct Step {
      uint32_t type;
      bool on_after;
    } steps[] = {{OV_RENPY_INPUT_KEY_DOWN, true},
                 {OV_RENPY_INPUT_KEY_DOWN, true},  // repeat
                 {OV_RENPY_INPUT_KEY_UP, true},
                 {OV_RENPY_INPUT_KEY_DOWN, false},
                 {OV_RENPY_INPUT_KEY_UP, false}};
    for (const Step &s : steps) {
      ASSERT_EQ(send_key(s.type, lock.scancode), 0);
      std::vector<SDL_Event> events = take({SDL_KEYDOWN, SDL_KEYUP});
      ASSERT_EQ(events.size(), 1u);
      // Masking with the lock's own bit keeps the check independent of other modifier bits. The
      // event is expected to show the state after the toggle, in agreement with SDL_GetModState.
      EXPECT_EQ((events[0].key.keysym.mod & lock.bit) != 0, s.on_after);
      EXPECT_EQ((SDL_GetModState() & lock.bit) != 0, s.on_after);
    }
  }
}

// Command 5 taps scancode 22 (down, then up) and leaves nothing held; command 6 begins SDL text
// input and opens a keyboard session; other details are not the backend's.
TEST_F(Sdl2KeysText, HostCommandsTapAKeyAndBeginTextInput) {
  start();
  ASSERT_EQ(send_command(OV_RENPY_HOST_COMMAND_TAP_KEY_22), 0);
  std::vector<SDL_Event> tap = take({SDL_KEYDOWN, SDL_KEYUP});
  ASSERT_EQ(tap.size(), 2u);
  EXPECT_EQ(tap[0].type, static_cast<Uint32>(SDL_KEYDOWN));
  EXPECT_EQ(tap[1].type, static_cast<Uint32>(SDL_KEYUP));
  for (const SDL_Event &e : tap) EXPECT_EQ(e.key.keysym.scancode, static_cast<SDL_Scancode>(22));
  // A reset pushes a key-up for a key still recorded as held, so finding none afterwards shows
  // that the tap's own release cleared the record.
  ASSERT_EQ(send_extended(OV_RENPY_EXT_RESET_INPUT), 0);
  EXPECT_TRUE(take({SDL_KEYUP}).empty()) << "the tapped key is not left held";

  // SDL 2 can switch text input on by itself when video starts, so it is stopped here to make sure
  // the next call meets the inactive state.
  SDL_StopTextInput();
  EXPECT_EQ(send_text("early"), OV_RENPY_STATUS_WRONG_STATE) << "text before text input began";
  ASSERT_EQ(send_command(OV_RENPY_HOST_COMMAND_BEGIN_TEXT), 0);
  EXPECT_TRUE(SDL_IsTextInputActive());
  const char *hint = SDL_GetHint("ORVALE_RENPY_BEGIN_KEYBOARD_SESSION");
  ASSERT_NE(hint, nullptr);
  EXPECT_STREQ(hint, "1");

  // These details lie around the two accepted commands, 5 and 6, and include zero.
  for (int32_t detail : {3, 4, 7, 11, 0}) EXPECT_EQ(send_command(detail), OV_RENPY_STATUS_INVALID) << detail;
  // The same command succeeded above, so the lost focus is what turns its answer into WRONG_STATE.
  // This comes last because the fixture stays unfocused afterwards.
  set_focused(false);
  EXPECT_EQ(send_command(OV_RENPY_HOST_COMMAND_BEGIN_TEXT), OV_RENPY_STATUS_WRONG_STATE) << "no keyboard focus";
}

// An SDL 2 text event has room for 32 bytes including the terminator, which leaves 31 for text. A
// longer text is split at the last character boundary at or before byte 31.
TEST_F(Sdl2KeysText, TextGoesOutInChunksThatNeverCutACharacter) {
  start();
  ASSERT_EQ(send_command(OV_RENPY_HOST_COMMAND_BEGIN_TEXT), 0);
  // Drops whatever starting and beginning text input queued, so the first case sees its own
  // chunks.
  take({});
  const std::string e_acute = "\xC3\xA9";          // 2 bytes
  const std::string grinning = "\xF0\x9F\x98\x80";  // 4 bytes
  // With 30 letters first, the two-byte character would fill bytes 31 and 32, so the chunk stops
  // at 30 and the next holds 2 + 10 = 12 bytes. With 29 letters it fills bytes 30 and 31 and still
  // fits. Nine four-byte characters split into seven (28 bytes) and two (8 bytes), because an
  // eighth would need 32.
  struct Case {
    const char *name;
    std::string text;
    std::vector<std::string> chunks;
  } cases[] = {
      {"one byte", "a", {"a"}},
      {"31 bytes in one", std::string(31, 'a'), {std::string(31, 'a')}},
      {"32 bytes", std::string(32, 'a'), {std::string(31, 'a'), "a"}},
      {"40 bytes", std::string(40, 'a'), {std::string(31, 'a'), std::string(9, 'a')}},
      {"two bytes across byte 31", std::string(30, 'a') + e_acute + std::string(10, 'b'),
       {std::string(30, 'a'), e_acute + std::string(10, 'b')}},
      {"two bytes ending at byte 31", std::string(29, 'a') + e_acute + std::string(10, 'b'),
       {std::string(29, 'a') + e_acute, std::string(10, 'b')}},
      {"four bytes across byte 31", std::string(29, 'a') + grinning + std::string(5, 'b'),
       {std::string(29, 'a'), grinning + std::string(5, 'b')}},
      {"only four-byte characters", grinning + grinning + grinning + grinning + grinning + grinning + grinning +
                                        grinning + grinning,
       {grinning + grinning + grinning + grinning + grinning + grinning + grinning,
        grinning + grinning}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(send_text(c.text), 0);
    EXPECT_EQ(pushed_texts(), c.chunks);
  }
  // Empty text yields no chunk, and that is reported as FAILURE, distinct from the WRONG_STATE
  // given while text input is inactive.
  EXPECT_EQ(send_text(""), OV_RENPY_STATUS_FAILURE) << "nothing was pushed";
}

}  // namespace
}  // namespace sdl2_test
