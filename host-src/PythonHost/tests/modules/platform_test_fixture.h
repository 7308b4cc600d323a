// The platform module's fixture: a platform channel with the host bridge's services, configured
// with network access and four URL schemes, and helpers to claim it as a session does.
#pragma once

#include "channel_storage.h"
#include "module_test_support.h"

class PlatformTest : public ModuleTest {
 protected:
  void SetUp() override {
    ModuleTest::SetUp();
    platform_channel_init(channel, nullptr, nullptr, nullptr, nullptr, nullptr);
    ASSERT_EQ(platform_channel_configure(channel, 1, "http,https,mailto,market"), 0);
  }
  void claim() { ASSERT_EQ(platform_channel_claim(channel), 0); }
  void release() { ASSERT_EQ(platform_channel_release(channel), 0); }
  // Runs Python statements on a Python thread of their own and waits for it.
  std::string run_on_thread(const std::string &body) {
    return run("def _body():\n  global result\n  " + body + "\n_t = threading.Thread(target=_body)\n_t.start()\n_t.join()");
  }

  OVRenPyPlatformChannel *channel = test_platform_channel(0);
};
