// A fresh headless host for each test, the previous host put back after it.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "platform/host/headless.h"

class HeadlessFixture : public ::testing::Test {
protected:
    void SetUp() override {
        auto fresh = std::make_unique<host::HeadlessHost>();
        host_ = fresh.get();
        previous_ = host::Install(std::move(fresh));
    }
    void TearDown() override { host::Install(std::move(previous_)); }

    host::HeadlessHost* host_ = nullptr;
    std::unique_ptr<host::Host> previous_;
};
