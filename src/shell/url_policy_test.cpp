/*
 * Runs tables of addresses through the policy functions, for the GTK origin, the WebView2 origin
 * and the desktop's handlers, and checks how the scheme is read. The table loops trace the
 * address, so a failure names the row it came from. The functions under test depend on their
 * arguments alone, so rows can be added in any order.
 */
#include "shell/url_policy.h"

#include <gtest/gtest.h>

namespace tidewell {
namespace {

// The two flags differ just for about:blank and about:srcdoc, which may be shown without belonging
// to the origin. about:config shows that these two are matched as whole texts and not by their
// scheme.
TEST(UrlPolicy, KeepsTheGtkWindowOnTheAppsOwnOrigin) {
  struct Case {
    const char* uri;
    bool app;
    bool navigable;
  } cases[] = {
      {"app://localhost/index.html", true, true},
      {"APP://LocalHost/assets/logo.svg", true, true},
      {"app://localhost", true, true},
      {"app://localhost?x#y", true, true},
      {"app://localhost.evil.example/", false, false},
      {"app://localhost@evil.example/", false, false},
      {"app://localhost:8080/", false, false},
      {"app://other/index.html", false, false},
      {"about:blank", false, true},
      {"about:srcdoc", false, true},
      {"about:config", false, false},
      {"https://tidewell.example/", false, false},
      {"file:///etc/passwd", false, false},
      {"data:text/html,<p>x</p>", false, false},
      {"javascript:alert(1)", false, false},
      {"", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.uri);
    EXPECT_EQ(IsAppUri(c.uri, kGtkAppOrigin), c.app);
    EXPECT_EQ(MayNavigateTo(c.uri, kGtkAppOrigin), c.navigable);
  }
}

// With no about: rows in this table, one flag serves both checks. The http row has the right host
// and fails on the scheme alone; the rows with a longer host, "@" or a port fail on the character
// right after the host.
TEST(UrlPolicy, KeepsTheWebView2WindowOnItsOwnHost) {
  struct Case {
    const char* uri;
    bool app;
  } cases[] = {
      {"https://app.tidewell.example/index.html", true},
      {"HTTPS://App.Tidewell.Example/main.js", true},
      {"https://app.tidewell.example", true},
      {"http://app.tidewell.example/index.html", false},
      {"https://app.tidewell.example.evil.example/", false},
      {"https://app.tidewell.example@evil.example/", false},
      {"https://app.tidewell.example:444/", false},
      {"https://tidewell.example/", false},
      {"app://localhost/index.html", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.uri);
    EXPECT_EQ(IsAppUri(c.uri, kWebView2AppOrigin), c.app);
    EXPECT_EQ(MayNavigateTo(c.uri, kWebView2AppOrigin), c.app);
  }
  // The path is cut at the first "?" or "#", so "?v=1#x" goes as a whole.
  EXPECT_EQ(
      AppRequestPath("https://app.tidewell.example/assets/logo.svg?v=1#x", kWebView2AppOrigin),
      "/assets/logo.svg");
  // An address inside the origin without a path gives "/", which keeps it apart from the empty
  // result for an address outside.
  EXPECT_EQ(AppRequestPath("https://app.tidewell.example?x", kWebView2AppOrigin), "/");
  EXPECT_EQ(AppRequestPath("https://app.tidewell.example/../index.html", kWebView2AppOrigin),
            "/../index.html");  // no such file in the table: not served
  EXPECT_EQ(AppRequestPath("https://other.example/index.html", kWebView2AppOrigin), "");
  EXPECT_EQ(AppEntryUri(kWebView2AppOrigin), "https://app.tidewell.example/index.html");
  EXPECT_EQ(AppEntryUri(kGtkAppOrigin), "app://localhost/index.html");
}

TEST(UrlPolicy, HandsOnlyWebMailAndPhoneAddressesToTheDesktop) {
  struct Case {
    const char* uri;
    bool allowed;
  } cases[] = {
      {"https://tidewell.example/", true},
      {"HTTP://tidewell.example/a?b#c", true},
      {"mailto:info@tidewell.example", true},
      {"tel:+861234567", true},
      {"https:///etc/passwd", false},
      {"https://", false},
      {"http:tidewell.example", false},
      {"mailto:", false},
      {"https://tidewell.example/a b", false},
      {"https://tidewell.example/\n", false},
      {"file:///home/user/a.qvl", false},
      {"javascript:alert(1)", false},
      {"app://localhost/index.html", false},
      {"ftp://tidewell.example/", false},
      {"smb://server/share", false},
      {"/relative/path", false},
      {"", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.uri);
    EXPECT_EQ(MayOpenExternally(c.uri), c.allowed);
  }
}

// The empty results have three causes: a scheme must begin with a letter, the colon must not come
// first, and there must be a colon at all.
TEST(UrlPolicy, ReadsTheSchemeInLowerCase) {
  EXPECT_EQ(UriScheme("HTTPS://x"), "https");
  EXPECT_EQ(UriScheme("web+app:x"), "web+app");
  EXPECT_EQ(UriScheme("1http://x"), "");
  EXPECT_EQ(UriScheme(":x"), "");
  EXPECT_EQ(UriScheme("no scheme"), "");
}

}  // namespace
}  // namespace tidewell
