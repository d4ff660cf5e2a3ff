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

// A site of gates, each path letting in only what a browser sends: 403 for
// anything else, 400 for a cookie that belongs elsewhere.
void serveGate(const Request& r, Connection& c) {
    const std::string cookies = r.header("Cookie"), agent = r.header("User-Agent");
    std::string reply = ScriptedHttpServer::response(403, "text/html", "<p>refused</p>");
    if (r.path == "/redirect-sets-cookie")
        reply = ScriptedHttpServer::response(302, "text/html", "",
                                             "Set-Cookie: session=abc; Path=/\r\nLocation: /needs-session\r\n");
    else if (r.path == "/sets-visit")
        reply = page("first", "Set-Cookie: visit=1; Path=/\r\n");
    else if (r.path == "/language")
        reply = page(r.header("Accept-Language"));
    else if (has(cookies, "elsewhere") || has(cookies, "secret") || has(cookies, "stale") || has(cookies, "private"))
        reply = ScriptedHttpServer::response(400, "text/html", "<p>cookie of another site</p>");
    else if ((r.path == "/needs-session" && has(cookies, "session=abc")) ||
             (r.path == "/needs-visit" && has(cookies, "visit=1")) || (r.path == "/login" && has(cookies, "login=yes")))
        reply = page(r.path.substr(1));
    else if (r.path == "/browser" && agent.rfind("Mozilla/5.0 ", 0) == 0 && has(agent, "Quillfen/") &&
             r.header("Accept").rfind("text/html,application/xhtml+xml", 0) == 0 &&
             has(r.header("Accept-Encoding"), "br"))
        reply = ScriptedHttpServer::response(200, "text/html", brotli("<p>browser</p>"), "Content-Encoding: br\r\n");
    c.send(reply);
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

// The first cell of the page, or the reason in the failure's parentheses.
std::string firstCellOrReason(PageSource& source, const std::string& address) {
    try {
        return testing::placed(source.load(address)).cell(0, 0).text;
    } catch (const Failure& f) {
        const std::string text = f.what();
        return text.substr(text.rfind('('));
    }
}

TEST(BrowserLikeRequests, EveryGateLetsTheRunInAndCookiesGoOnlyWhereTheyBelong) {
    ScriptedHttpServer site(serveGate), other(serveGate, "127.0.0.2");
    RequestSettings request = browserLikeRequest("de-DE");
    request.cookies = std::make_shared<CookieStore>();
    request.cookies->add(parseCookieFile(kCookieFile, "cookies.txt"));
    const std::vector<std::pair<std::string, std::string>> visits = {
        {site.url("/redirect-sets-cookie"), "needs-session"},
        {other.url("/sets-visit"), "first"},
        {other.url("/needs-visit"), "needs-visit"},
        {site.url("/browser"), "browser"},
        {site.url("/language"), "de-DE,de;q=0.9,en;q=0.8"},
        {site.url("/login"), "login"},
        {other.url("/login"), "login"},  // a Secure cookie goes over https only
    };
    // Named ahead, as a run names its entries: the pages load side by side.
    std::unique_ptr<PageSource> source =
        makeWebPageSource({}, {}, {}, {}, std::make_shared<const RequestSettings>(request));
    std::vector<UpcomingPage> upcoming;
    for (std::size_t i = 0; i < visits.size(); ++i) upcoming.push_back({static_cast<std::int64_t>(i), visits[i].first});
    for (std::size_t i = 0; i < visits.size(); ++i) {
        source->expect({upcoming.begin() + static_cast<std::ptrdiff_t>(i), upcoming.end()});
        EXPECT_EQ(firstCellOrReason(*source, visits[i].first), visits[i].second) << visits[i].first;
    }

    // What the store holds for an address, for another client of the run.
    const std::pair<std::string, std::string> held[] = {
        {site.url("/x"), "login session"},
        {"http://127.0.0.1/private/page", "login private session"},
        {"http://127.0.0.1/privateer", "login session"},
        {other.url("/"), "login visit"},
        {"https://127.0.0.2/", "login secret visit"},
        {"http://127.0.0.3/", "elsewhere"},
        {"http://sub.127.0.0.3/", ""},  // not a Domain cookie
    };
    for (const auto& [address, names] : held) {
        std::vector<std::string> found;
        for (const Cookie& c : cookiesFor(*request.cookies, address)) found.push_back(c.name);
        std::sort(found.begin(), found.end());
        std::string joined;
        for (const std::string& name : found) joined += (joined.empty() ? "" : " ") + name;
        EXPECT_EQ(joined, names) << address;
    }
}

// An environment variable set (or, empty, unset) for one test.
struct ScopedVariable {
    ScopedVariable(const char* n, const std::string& value) : name(n) {
        if (const char* before = std::getenv(n)) old = before;
        set(value);
    }
    ~ScopedVariable() { set(old); }
    void set(const std::string& value) const { value.empty() ? unsetenv(name) : setenv(name, value.c_str(), 1); }
    const char* name;
    std::string old;
};

// .netrc logs in to the hosts it names and no others, not across a redirect;
// the environment's proxy is used, with the login its address carries.
TEST(BrowserLikeRequests, CredentialsGoOnlyWhereTheyBelong) {
    const std::string home = qf::testing::newTempFolder("netrc");
    std::ofstream(home + "/.netrc") << "machine 127.0.0.2 login alice password secret\n";
    const ScopedVariable homeVariable("HOME", home), noProxy("no_proxy", ""), noProxyCaps("NO_PROXY", "");
    std::string redirect;  // to the host .netrc does not name
    auto answer = [&redirect](const Request& r, Connection& c) -> void {
        if (r.path == "/away") return (void)c.send(ScriptedHttpServer::response(302, "text/html", "", redirect));
        const std::string login = r.header("Authorization") + r.header("Proxy-Authorization");
        if (has(r.path, "/guarded") && login != "Basic dXNlcjpwYXNz")
            return (void)c.send(
                ScriptedHttpServer::response(407, "text/html", "", "Proxy-Authenticate: Basic realm=x\r\n"));
        c.send(page(login.empty() ? "anonymous " + r.path : login));
    };
    ScriptedHttpServer named(answer, "127.0.0.2"), unnamed(answer, "127.0.0.3"), proxy(answer);
    const std::string proxyPort = std::to_string(proxy.port());
    redirect = "Location: " + unnamed.url("/landing") + "\r\n";
    struct Case {
        std::string proxy, address, seen;
    };
    const Case cases[] = {
        {"", named.url("/page"), "Basic YWxpY2U6c2VjcmV0"},
        {"", unnamed.url("/page"), "anonymous /page"},
        {"", named.url("/away"), "anonymous /landing"},
        {"http://127.0.0.1:" + proxyPort, "http://127.0.0.4:9/open", "anonymous http://127.0.0.4:9/open"},
        {"http://user:pass@127.0.0.1:" + proxyPort, "http://127.0.0.4:9/guarded", "Basic dXNlcjpwYXNz"},
        {"http://127.0.0.1:" + proxyPort, "http://127.0.0.4:9/guarded", "(HTTP 407)"},
        {"", "http://127.0.0.4:9/open", "(could not connect to the server)"},  // only a proxy answers there
    };
    for (const Case& c : cases) {
        const ScopedVariable httpProxy("http_proxy", c.proxy);
        EXPECT_EQ(firstCellOrReason(*makeWebPageSource(), c.address), c.seen) << c.proxy << " " << c.address;
    }
    std::filesystem::remove_all(home);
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
        {"Mozilla/5.0\r\nX-Injected: 1", "the user agent holds a line break"},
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
    auto failureOf = [](const std::function<void()>& read) -> std::string {
        try {
            read();
        } catch (const Failure& f) {
            return f.what();
        }
        return {};
    };
    for (const auto& [text, problem] : cases)
        EXPECT_EQ(failureOf([&] { parseCookieFile(text, "jar.txt"); }),
                  problem.empty() ? "" : "the cookie file jar.txt cannot be used: " + problem)
            << text;
    EXPECT_EQ(failureOf([] { readCookieFile("/nonexistent/cookies.txt"); }),
              "the cookie file /nonexistent/cookies.txt cannot be read: No such file or directory");
}

}  // namespace
}  // namespace qf::engine
