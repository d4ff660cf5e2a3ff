// The proxy settings as Windows writes them: the proxy a list names for an
// address's scheme, and the hosts its bypass list leaves direct.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <tuple>
#ifdef _WIN32
#include <windows.h>
#endif

#include "platform/platform.h"

namespace qf::platform {
namespace {

TEST(ProxySettings, TheListNamesTheProxyOfTheSchemeAndTheBypassListLeavesHostsDirect) {
    const std::tuple<const char*, const char*, const char*> proxies[] = {
        {"proxy:8080", "https", "http://proxy:8080"},
        {"http=p1:80;https=p2:443", "https", "http://p2:443"},
        {"HTTP=p1:80 https=p2:443", "http", "http://p1:80"},
        {"ftp=f:21;socks=s:1080", "http", ""},
        {"http=p1:80;fallback:3128", "https", "http://fallback:3128"},
        {"http://user:pass@proxy:8080", "http", "http://user:pass@proxy:8080"},
        {" ; ;", "http", ""},
    };
    for (const auto& [list, scheme, proxy] : proxies) EXPECT_EQ(proxyFromList(list, scheme), proxy) << list;
    const std::tuple<const char*, const char*, bool> bypasses[] = {
        {"<local>", "intranet", true},           {"<LOCAL>", "www.example.org", false},
        {"*.example.org", "example.org", false}, {"*.EXAMPLE.org", "a.b.Example.ORG", true},
        {"10.*;192.168.*", "192.168.1.7", true}, {"10.*;192.168.*", "110.1.1.1", false},
        {"http://*.corp", "wiki.corp", true},    {"<local>;*.corp", "[::1]", false},
        {"exact.host", "exact.host", true},      {"exact.host", "exact.host.evil", false},
    };
    for (const auto& [list, host, direct] : bypasses) EXPECT_EQ(bypassesProxy(list, host), direct) << list << host;
}

#ifdef _WIN32
// The user's proxy as the Internet settings hold it, written into the
// registry of the test's own Wine prefix (never of a real Windows user).
TEST(ProxySettings, TheUsersSettingsNameTheProxyUnlessTheEnvironmentDoes) {
    if (!::GetProcAddress(::GetModuleHandleW(L"ntdll.dll"), "wine_get_version"))
        GTEST_SKIP() << "writes the user's proxy settings: only in a Wine prefix of the test's own";
    for (const char* name : {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"})
        _putenv_s(name, "");
    // The settings' binary form: a header (magic, counter, flags: a fixed
    // proxy), then the proxy and the bypass list, each after its length.
    std::string blob;
    auto addDword = [&blob](std::uint32_t value) { blob.append(reinterpret_cast<const char*>(&value), 4); };
    auto addText = [&](const std::string& text) {
        addDword(static_cast<std::uint32_t>(text.size()));
        blob += text;
    };
    addDword(0x46);
    addDword(1);
    addDword(1 | 2);
    addText("http=127.0.0.1:3128;https=127.0.0.1:3129");
    addText("<local>;*.direct.test");
    addText("");
    blob.append(32, '\0');
    // The prefix is shared by the test programs that run after this one: the
    // settings go again whatever happens here, or their loopback pages would
    // be asked of this proxy.
    struct Restore {
        ~Restore() {
            ::RegDeleteKeyValueW(HKEY_CURRENT_USER,
                                 L"Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings\\Connections",
                                 L"DefaultConnectionSettings");
        }
    } restore;
    HKEY key = nullptr;
    ASSERT_EQ(::RegCreateKeyExW(HKEY_CURRENT_USER,
                                L"Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings\\Connections", 0,
                                nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    ASSERT_EQ(::RegSetValueExW(key, L"DefaultConnectionSettings", 0, REG_BINARY,
                               reinterpret_cast<const BYTE*>(blob.data()), static_cast<DWORD>(blob.size())),
              ERROR_SUCCESS);
    ::RegCloseKey(key);

    const std::pair<const char*, const char*> cases[] = {
        {"http://www.example.test/a", "http://127.0.0.1:3128"},
        {"https://www.example.test/b", "http://127.0.0.1:3129"},
        {"http://intranet/", ""},
        {"http://wiki.direct.test/", ""},
    };
    for (const auto& [address, proxy] : cases)
        EXPECT_EQ(systemProxyFor(address), std::optional<std::string>(proxy)) << address;
    _putenv_s("http_proxy", "http://127.0.0.1:9");
    EXPECT_EQ(systemProxyFor("http://other.example.test/"), std::nullopt) << "the environment's variable wins";
    _putenv_s("http_proxy", "");
}
#endif

}  // namespace
}  // namespace qf::platform
