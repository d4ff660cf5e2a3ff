// The requests as sites see them: gates on loopback that answer only a request
// that looks like a browser's (its headers, the cookies a site set earlier in
// the run or a cookie file holds), and the texts the settings are made of.

#include <brotli/encode.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>

#include "base/failure.h"
#include "engine/web/web_page_source.h"
#include "scripted_source.h"
#include "support/http_server.h"
#include "support/test_helpers.h"

namespace qf::engine {
namespace {

using qf::testing::ScriptedHttpServer;
using Request = ScriptedHttpServer::Request;
using Connection = ScriptedHttpServer::Connection;

std::string header(const Request& r, std::string_view name) { return r.header(name); }

bool has(const std::string& text, std::string_view part) { return text.find(part) != std::string::npos; }

std::string brotli(const std::string& text) {
    std::string out(BrotliEncoderMaxCompressedSize(text.size()), '\0');
    std::size_t size = out.size();
    BrotliEncoderCompress(BROTLI_DEFAULT_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_TEXT, text.size(),
                          reinterpret_cast<const uint8_t*>(text.data()), &size, reinterpret_cast<uint8_t*>(out.data()));
    out.resize(size);
    return out;
}

std::string page(const std::string& text, std::string_view headers = {}) {
    return ScriptedHttpServer::response(200, "text/html", "<p>" + text + "</p>", headers);
}
const std::string kRefused = ScriptedHttpServer::response(403, "text/html", "<p>refused</p>");

// A site of gates, each path letting in only what a browser would send.
using Gate = std::function<std::string(const Request&)>;
const std::map<std::string, Gate>& gates() {
    static const std::map<std::string, Gate> all = {
        {"/redirect-sets-cookie",
         [](const Request&) {
             return ScriptedHttpServer::response(302, "text/html", "",
                                                 "Set-Cookie: session=abc; Path=/\r\n"
                                                 "Location: /needs-session\r\n");
         }},
        {"/needs-session",
         [](const Request& r) { return has(header(r, "Cookie"), "session=abc") ? page("session") : kRefused; }},
        {"/sets-visit", [](const Request&) { return page("first", "Set-Cookie: visit=1; Path=/\r\n"); }},
        {"/needs-visit",
         [](const Request& r) { return has(header(r, "Cookie"), "visit=1") ? page("later") : kRefused; }},
        {"/agent",
         [](const Request& r) {
             const std::string agent = header(r, "User-Agent");
             return agent.rfind("Mozilla/5.0 ", 0) == 0 && has(agent, "Quillfen/") ? page("agent") : kRefused;
         }},
        {"/accept",
         [](const Request& r) {
             return header(r, "Accept").rfind("text/html,application/xhtml+xml", 0) == 0 ? page("accept") : kRefused;
         }},
        {"/language",
         [](const Request& r) {
             return page(header(r, "Accept-Language") == "de-DE,de;q=0.9,en;q=0.8" ? "Deutsch" : "English");
         }},
        {"/brotli",
         [](const Request& r) {
             if (!has(header(r, "Accept-Encoding"), "br")) return kRefused;
             return ScriptedHttpServer::response(200, "text/html", brotli("<p>brotli</p>"), "Content-Encoding: br\r\n");
         }},
        {"/login",
         [](const Request& r) {
             const std::string cookies = header(r, "Cookie");
             if (has(cookies, "elsewhere") || has(cookies, "secret") || has(cookies, "stale") ||
                 has(cookies, "private"))
                 return ScriptedHttpServer::response(400, "text/html", "<p>cookie of another site</p>");
             return has(cookies, "login=yes") ? page("logged in") : kRefused;
         }},
    };
    return all;
}

void serveGate(const Request& r, Connection& c) {
    const auto gate = gates().find(r.path);
    c.send(gate == gates().end() ? ScriptedHttpServer::response(404, "text/html", "") : gate->second(r));
}

constexpr std::string_view kCookieFile =
    "# Netscape HTTP Cookie File\n"
    "\n"
    "127.0.0.1\tFALSE\t/\tFALSE\t0\tlogin\tyes\n"
    "127.0.0.2\tFALSE\t/\tFALSE\t0\tlogin\tyes\n"
    "127.0.0.3\tFALSE\t/\tFALSE\t0\telsewhere\t1\n"
    "127.0.0.2\tFALSE\t/\tTRUE\t0\tsecret\t1\n"
    "127.0.0.1\tFALSE\t/private\tFALSE\t0\tprivate\t1\n"
    "#HttpOnly_127.0.0.1\tFALSE\t/\tFALSE\t1\tstale\t1\r\n";

TEST(BrowserLikeRequests, EveryGateLetsTheRunInAndCookiesGoOnlyWhereTheyBelong) {
    ScriptedHttpServer site(serveGate), other(serveGate, "127.0.0.2");
    RequestSettings request = browserLikeRequest("de-DE");
    request.cookies = std::make_shared<CookieStore>();
    request.cookies->add(parseCookieFile(kCookieFile, "cookies.txt"));
    auto shared = std::make_shared<const RequestSettings>(request);

    const std::vector<std::pair<std::string, std::string>> visits = {
        {site.url("/redirect-sets-cookie"), "session"},
        {other.url("/sets-visit"), "first"},
        {other.url("/needs-visit"), "later"},
        {site.url("/agent"), "agent"},
        {site.url("/accept"), "accept"},
        {site.url("/language"), "Deutsch"},
        {site.url("/brotli"), "brotli"},
        {site.url("/login"), "logged in"},
        {other.url("/login"), "logged in"},  // a Secure cookie goes over https only
    };
    // Named ahead, as a run names its entries: the pages load side by side.
    std::unique_ptr<PageSource> source = makeWebPageSource({}, {}, {}, shared);
    std::vector<UpcomingPage> upcoming;
    for (std::size_t i = 0; i < visits.size(); ++i) upcoming.push_back({static_cast<std::int64_t>(i), visits[i].first});
    for (std::size_t i = 0; i < visits.size(); ++i) {
        source->expect({upcoming.begin() + static_cast<std::ptrdiff_t>(i), upcoming.end()});
        std::string cell;
        try {
            cell = testing::placed(source->load(visits[i].first, {})).cell(0, 0).text;
        } catch (const Failure& f) {
            cell = f.what();
        }
        EXPECT_EQ(cell, visits[i].second) << visits[i].first;
    }

    // What the store holds for an address, for another client of the run.
    auto names = [&](const std::string& address) {
        std::vector<std::string> held;
        for (const Cookie& c : cookiesFor(*request.cookies, address)) held.push_back(c.name);
        std::sort(held.begin(), held.end());
        std::string out;
        for (const std::string& name : held) out += (out.empty() ? "" : " ") + name;
        return out;
    };
    EXPECT_EQ(names(site.url("/x")), "login session");
    EXPECT_EQ(names("http://127.0.0.1/private/page"), "login private session");
    EXPECT_EQ(names("http://127.0.0.1/privateer"), "login session");
    EXPECT_EQ(names(other.url("/")), "login visit");
    EXPECT_EQ(names("https://127.0.0.2/"), "login secret visit");
    EXPECT_EQ(names("http://127.0.0.3/"), "elsewhere");
    EXPECT_EQ(names("http://sub.127.0.0.3/"), "") << "not a Domain cookie";
}

// An environment variable set for one test, and put back after it.
class ScopedVariable {
public:
    ScopedVariable(const char* name, const std::string& value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        if (value.empty())
            unsetenv(name);
        else
            setenv(name, value.c_str(), 1);
    }
    ~ScopedVariable() {
        if (old_)
            setenv(name_, old_->c_str(), 1);
        else
            unsetenv(name_);
    }
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

private:
    const char* name_;
    std::optional<std::string> old_;
};

std::string firstCellOrFailure(const std::string& address) {
    try {
        return testing::placed(makeWebPageSource()->load(address, {})).cell(0, 0).text;
    } catch (const Failure& f) {
        const std::string text = f.what();
        return text.substr(text.rfind('('));
    }
}

// .netrc logs in to the hosts it names and no others, not across a redirect.
TEST(BrowserLikeRequests, NetrcCredentialsGoToTheirHostAlone) {
    const std::string home = qf::testing::newTempFolder("netrc");
    std::ofstream(home + "/.netrc") << "machine 127.0.0.2 login alice password secret\n";
    const ScopedVariable homeVariable("HOME", home);
    auto answer = [](const Request& r, Connection& c) {
        const std::string authorization = r.header("Authorization");
        c.send(page(authorization.empty() ? "anonymous" : authorization));
    };
    ScriptedHttpServer named(answer, "127.0.0.2"), unnamed(answer, "127.0.0.3");
    // A redirect from the named host to the other one.
    ScriptedHttpServer redirecting(
        [&](const Request&, Connection& c) {
            c.send(ScriptedHttpServer::response(302, "text/html", "", "Location: " + unnamed.url("/landing") + "\r\n"));
        },
        "127.0.0.2");
    const std::pair<std::string, std::string> cases[] = {
        {named.url("/page"), "Basic YWxpY2U6c2VjcmV0"},
        {unnamed.url("/page"), "anonymous"},
        {redirecting.url("/away"), "anonymous"},
    };
    for (const auto& [address, seen] : cases) EXPECT_EQ(firstCellOrFailure(address), seen) << address;
    std::filesystem::remove_all(home);
}

// The environment's proxy, with the login its address carries.
TEST(BrowserLikeRequests, TheEnvironmentsProxyIsUsedWithTheLoginInItsAddress) {
    auto proxy = [](bool login) {
        return [login](const Request& r, Connection& c) {
            if (login && r.header("Proxy-Authorization") != "Basic dXNlcjpwYXNz") {
                c.send(ScriptedHttpServer::response(407, "text/html", "", "Proxy-Authenticate: Basic realm=\"p\"\r\n"));
                return;
            }
            c.send(page("proxied " + r.path));
        };
    };
    ScriptedHttpServer open(proxy(false)), guarded(proxy(true));
    const std::string target = "http://127.0.0.4:9/page";  // nothing listens there: only a proxy answers
    const std::string port = std::to_string(guarded.port());
    const std::pair<std::string, std::string> cases[] = {
        {"http://127.0.0.1:" + std::to_string(open.port()), "proxied " + target},
        {"http://user:pass@127.0.0.1:" + port, "proxied " + target},
        {"http://127.0.0.1:" + port, "(HTTP 407)"},
        {"", "(could not connect to the server)"},
    };
    const ScopedVariable noProxy("no_proxy", ""), noProxyCaps("NO_PROXY", "");
    for (const auto& [address, seen] : cases) {
        const ScopedVariable httpProxy("http_proxy", address);
        EXPECT_EQ(firstCellOrFailure(target), seen) << address;
    }
}

TEST(BrowserLikeRequests, TheLanguageIsTheLocaleWithItsLanguageAndEnglishAfterIt) {
    const std::pair<const char*, const char*> cases[] = {
        {"de-DE", "de-DE,de;q=0.9,en;q=0.8"},
        {"de_CH.UTF-8", "de-CH,de;q=0.9,en;q=0.8"},
        {"fr", "fr,en;q=0.9"},
        {"en-GB", "en-GB,en;q=0.9"},
        {"en", "en"},
        {"", "en"},
        {"C", "en"},
        {"sr-Latn-RS", "sr-Latn-RS,sr;q=0.9,en;q=0.8"},
    };
    for (const auto& [tag, header] : cases) EXPECT_EQ(acceptLanguageFor(tag), header) << tag;
    EXPECT_EQ(defaultUserAgent().rfind("Mozilla/5.0 (compatible; Quillfen/", 0), 0u);
}

TEST(BrowserLikeRequests, AUserAgentThatCannotBeSentIsRefusedWithItsReason) {
    const std::pair<const char*, const char*> cases[] = {
        {"", "the user agent is empty"},
        {"  ", "the user agent is empty"},
        {"Mozilla/5.0\r\nX-Injected: 1", "the user agent holds a line break"},
        {"Agent\n", "the user agent holds a line break"},
        {"Agent\x01", "the user agent holds a control character"},
        {"Mozilla/5.0 (X11; Linux x86_64)\tok", ""},
    };
    for (const auto& [agent, problem] : cases) EXPECT_EQ(userAgentProblem(agent), problem) << agent;
}

TEST(BrowserLikeRequests, ABadCookieFileIsRefusedWithItsLine) {
    const std::pair<std::string, std::string> cases[] = {
        {"a.example\tFALSE\t/\tFALSE\t0\tname\n", ""},  // an empty value
        {"# comment\n\na.example\tFALSE\t/\tFALSE\t0\n", "line 3: not seven fields separated by tabs"},
        {"a.example FALSE / FALSE 0 name value\n", "line 1: not seven fields separated by tabs"},
        {"a.example\tMAYBE\t/\tFALSE\t0\tn\tv\n", "line 1: the second field is neither TRUE nor FALSE"},
        {"a.example\tFALSE\tpath\tFALSE\t0\tn\tv\n", "line 1: the path does not begin with /"},
        {"ok\tTRUE\t/\tFALSE\t0\tn\tv\r\na\tFALSE\t/\tyes\t0\tn\tv\n",
         "line 2: the fourth field is neither TRUE nor FALSE"},
        {"a\tFALSE\t/\tFALSE\tsoon\tn\tv\n", "line 1: the expiry is not a whole number of seconds"},
        {"a\tFALSE\t/\tFALSE\t0\t\tv\n", "line 1: the cookie has no name"},
        {"\tFALSE\t/\tFALSE\t0\tn\tv\n", "line 1: no domain"},
        {"a\tFALSE\t/\tFALSE\t0\tn\tv;x\n", "line 1: a field holds a control character or a semicolon"},
    };
    for (const auto& [text, problem] : cases) {
        std::string got;
        try {
            parseCookieFile(text, "jar.txt");
        } catch (const Failure& f) {
            got = f.what();
        }
        EXPECT_EQ(got, problem.empty() ? "" : "the cookie file jar.txt cannot be used: " + problem) << text;
    }
    std::string missing;
    try {
        readCookieFile("/nonexistent/cookies.txt");
    } catch (const Failure& f) {
        missing = f.what();
    }
    EXPECT_EQ(missing, "the cookie file /nonexistent/cookies.txt cannot be read: No such file or directory");
}

}  // namespace
}  // namespace qf::engine
