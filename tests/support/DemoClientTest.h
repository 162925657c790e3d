#pragma once

#include "ClientHarness.h"
#include "DevService.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

// A client of the development service's basic scenario, started, whose next start signs in with
// the demo account by itself, seeing one roomy volume in a folder of the test's own, and past its
// first run (no first-run question).
struct DemoClientTest : ::testing::Test {
    QTemporaryDir volumes;
    DevService service{DevService::basicScenario()};
    ClientHarness client{service.url()};

    void SetUp() override
    {
        ASSERT_TRUE(service.isRunning());
        client.log().volumes = VolumeList{roomyVolume(volumes.path())};
        client.start();
        client.storeDemoAccount();
        client.app().openPreferences().setFlag("isFirst", false);
    }
};
