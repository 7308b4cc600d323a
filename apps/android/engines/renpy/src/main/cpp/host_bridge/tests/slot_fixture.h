// A prepared Session and the test's thread as the engine thread; the runtime stand-in that
// records stops and lifecycle calls is installed on request.
#pragma once

#include "testing/bridge_test_support.h"
#include "testing/bridge_testing.h"
#include "testing/engine_thread_fixture.h"

using SessionSlotTest = EngineThreadFixture<bridge_test::FakeRuntime>;
