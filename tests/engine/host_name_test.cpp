// Host names in other characters than ASCII, as the fetch opens them.

#include <gtest/gtest.h>

#include "engine/web/host_name.h"

namespace qf::engine {
namespace {

TEST(AsciiHostAddress, ConvertsOnlyTheHostName) {
#ifdef _WIN32
    GTEST_SKIP() << "the build for Windows has no IDNA library";
#endif
    const std::pair<const char*, const char*> table[] = {
        {"http://b\xC3\xBC"
         "cher.example/",
         "http://xn--bcher-kva.example/"},
        {"https://B\xC3\x9C"
         "CHER.example",
         "https://xn--bcher-kva.example"},  // mapped to small letters
        {"http://b\xC3\xBC"
         "cher.example:8080/b\xC3\xBC"
         "cher?q=\xC3\xBC#\xC3\xBC",
         "http://xn--bcher-kva.example:8080/b\xC3\xBC"
         "cher?q=\xC3\xBC#\xC3\xBC"},  // the rest stays
        {"http://user:p\xC3\xA4ss@m\xC3\xBCnchen.example/", "http://user:p\xC3\xA4ss@xn--mnchen-3ya.example/"},
        {"http://\xE4\xBE\x8B\xE3\x81\x88.\xE3\x83\x86\xE3\x82\xB9\xE3\x83\x88/", "http://xn--r8jz45g.xn--zckzah/"},
        {"http://www.example.org/b\xC3\xBC"
         "cher",
         "http://www.example.org/b\xC3\xBC"
         "cher"},  // ASCII host
        {"http://[::1]:8080/", "http://[::1]:8080/"},
        {"http://xn--bcher-kva.example/", "http://xn--bcher-kva.example/"},
        {"http://a\xE2\x80\x8F"
         "b.example/",
         "http://a\xE2\x80\x8F"
         "b.example/"},  // no IDNA form: as it was
        {"b\xC3\xBC"
         "cher.example",
         "b\xC3\xBC"
         "cher.example"},  // not an address with a scheme
        {"http://", "http://"},
    };
    for (const auto& [address, expected] : table) EXPECT_EQ(asciiHostAddress(address), expected) << address;
}

}  // namespace
}  // namespace qf::engine
