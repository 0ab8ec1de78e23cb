// The crypto modules when the system random source fails: a bold-red [ERR]
// line, no key drawn, no file written.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <string>

#include "console/style.h"
#include "modules/modules.h"
#include "platform/platform.h"

namespace {

bool failing_source(uint8_t*, size_t) { return false; }

const std::string kErr = "  \x1b[1;31m[ERR] System random source failed \u2014 no key drawn\x1b[0m\n\n";

std::string capture(void (*module)()) {
    platform::set_os_random_hook(failing_source);
    testing::internal::CaptureStdout();
    module();
    console::flush();
    const std::string out = testing::internal::GetCapturedStdout();
    platform::set_os_random_hook(nullptr);
    return out;
}

TEST(CryptoModules, FailedSystemRandomSourceDrawsNoKey) {
    const std::string layer = capture(modules::crypto_layer);
    EXPECT_NE(layer.find("IKM             : lattice[4096]"), std::string::npos);
    ASSERT_GE(layer.size(), kErr.size());
    EXPECT_EQ(layer.substr(layer.size() - kErr.size()), kErr) << layer;
    EXPECT_EQ(layer.find("PRK"), std::string::npos);
    EXPECT_EQ(::access("phi_random.bin", F_OK), -1);

    const std::string stack = capture(modules::full_crypto_stack);
    ASSERT_GE(stack.size(), kErr.size());
    EXPECT_EQ(stack.substr(stack.size() - kErr.size()), kErr) << stack;
    EXPECT_EQ(stack.find("seeded"), std::string::npos);
    EXPECT_EQ(stack.find("F1"), std::string::npos);

    // The codec and PhiSign modules seed the same way: banner, then the
    // line, and nothing drawn.
    for (void (*module)() : {modules::wu_wei_codec, modules::phisign_module}) {
        const std::string out = capture(module);
        ASSERT_GE(out.size(), kErr.size());
        EXPECT_EQ(out.substr(out.size() - kErr.size()), kErr) << out;
        EXPECT_EQ(out.find("seeded"), std::string::npos) << out;
    }
}

}  // namespace
