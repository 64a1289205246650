#include "corvel-http/url.hpp"

#include <gtest/gtest.h>

#include "corvel-http/percent.hpp"

namespace corvel::http {
namespace {

using Cases = std::initializer_list<std::pair<const char*, const char*>>;

std::string shown(const Result<Url>& url) {
  return url ? url->to_string() : url.error().message();
}

TEST(Url, IsNormalisedOrRefused) {
  for (auto [text, expected] : Cases{
           {" HTTPS://Example.COM:443\n", "https://example.com/"},
           {"http://h:8080/a/./b/../%2E%2e/c/..", "http://h:8080/"},
           {"http://h/a//b c/é?x='y z'#f g", "http://h/a//b%20c/%C3%A9?x=%27y%20z%27#f%20g"},
           {"http://u:p@ss@h:/", "http://u:p%40ss@h/"},
           {"http://good\\@evil/", "http://good/@evil/"},
           {"http://[2001:DB8:0::1]:81", "http://[2001:db8::1]:81/"},
           {"file:///srv/a b", "file:///srv/a%20b"},
           {"s3://Bucket", "s3://Bucket"},
           {"mailto:a@b", "mailto:a@b"},
           {"", "relative URL without a base"},
           {"example.com/a:b", "relative URL without a base"},
           {"https://", "empty host"},
           {"http://h:65536", "invalid port number"},
           {"http://h:8x", "invalid port number"},
           {"http://a b/", "invalid domain character"},
           {"http://1.2.3.256/", "invalid IPv4 address"},
           {"http://[::1/", "invalid IPv6 address"},
       }) {
    EXPECT_EQ(shown(Url::parse(text)), expected) << text;
  }
}

TEST(Url, KnowsTheLoopbackNames) {
  for (auto [text, loopback] : std::initializer_list<std::pair<std::string_view, bool>>{
           {"http://localhost:1/", true},
           {"http://LocalHost.:1/", true},
           {"http://api.localhost/", true},
           {"http://api.localhost./", true},
           {"http://127.8.9.10/", true},
           {"http://[::1]/", true},
           {"http://localhost.example/", false},
           {"http://notlocalhost/", false},
           {"http://127.example/", false},
       }) {
    EXPECT_EQ(Url::parse(text)->is_loopback(), loopback) << text;
  }
}

TEST(Url, JoinsAsRfc3986Says) {
  const auto base = *Url::parse("http://a/b/c/d;p?q#old");
  for (auto [reference, expected] : Cases{
           {"g", "http://a/b/c/g"},
           {"g/", "http://a/b/c/g/"},
           {"/g?y", "http://a/g?y"},
           {"//g", "http://g/"},
           {"?y", "http://a/b/c/d;p?y"},
           {"#s", "http://a/b/c/d;p?q#s"},
           {"", "http://a/b/c/d;p?q"},
           {"..", "http://a/b/"},
           {"../../../g", "http://a/g"},
           {"http://x/y", "http://x/y"},
           {"https://x", "https://x/"},
       }) {
    EXPECT_EQ(shown(base.join(reference)), expected) << reference;
  }
}

TEST(Url, TakesOutsideTextOnlyAsData) {
  auto url = *Url::parse("https://h/v5/");
  url.push_segment("a/b ?%\\");
  url.push_segment("@");
  url.append_query("q", "a b&c=é~");
  url.append_query("n", "1");
  EXPECT_EQ(url.to_string(), "https://h/v5/a%2Fb%20%3F%25%5C/@?q=a+b%26c%3D%C3%A9%7E&n=1");

  EXPECT_EQ(form_parse(*url.query() + "&&bare&p=%zz%4"),
            (FormPairs{{"q", "a b&c=é~"}, {"n", "1"}, {"bare", ""}, {"p", "%zz%4"}}));
}

}  // namespace
}  // namespace corvel::http
