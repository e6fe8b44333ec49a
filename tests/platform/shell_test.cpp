/*
 * Checks that ShellExecuteA hands its target, shell characters and all, to the installed host's
 * desktop opener. A recording headless host stands in, and results follow: above 32 on success,
 * SE_ERR_NOASSOC for the print verb, SE_ERR_FNF for an empty target or a failing opener.
 */
#include "platform/win32/shell.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "platform/host/headless.h"

namespace {

std::intptr_t Open(const char* verb, const char* file) {
    return reinterpret_cast<std::intptr_t>(
        ShellExecuteA(nullptr, verb, file, nullptr, nullptr, SW_SHOWNORMAL));
}

TEST(ShellTest, OpenHandsTheTargetToTheDesktopOpenerAsItIs) {
    auto fresh = std::make_unique<host::HeadlessHost>();
    host::HeadlessHost* headless = fresh.get();
    auto previous = host::Install(std::move(fresh));
    // Shell characters reach the opener as one argument, untouched.
    EXPECT_GT(Open("open", "https://example.invalid/a b;$(x)"), 32);
    EXPECT_GT(Open(nullptr, "file:///tmp/README.md"), 32);
    EXPECT_EQ(Open("print", "file:///tmp/README.md"), SE_ERR_NOASSOC);
    EXPECT_EQ(Open("open", ""), SE_ERR_FNF);
    headless->FailCall("OpenWithDesktop");
    EXPECT_EQ(Open("open", "https://example.invalid/"), SE_ERR_FNF);
    // The print and empty-target calls never reach the opener, while the failed call is still
    // recorded.
    std::vector<std::string> expected = {"OpenWithDesktop https://example.invalid/a b;$(x)",
                                         "OpenWithDesktop file:///tmp/README.md",
                                         "OpenWithDesktop https://example.invalid/"};
    EXPECT_EQ(headless->Calls(), expected);
    host::Install(std::move(previous));
}

}  // namespace
