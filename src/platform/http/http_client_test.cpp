#include "platform/http/http_client.h"

#include <gtest/gtest.h>

namespace pelmor::http {
namespace {

TEST(HttpClient, AcceptsOnlyHttpAndHttps) {
    EXPECT_TRUE(is_http_url("http://127.0.0.1:8899/"));
    EXPECT_TRUE(is_http_url("HTTPS://example.invalid/"));
    EXPECT_FALSE(is_http_url("file:///etc/passwd"));
    EXPECT_FALSE(is_http_url("ftp://127.0.0.1/"));
    EXPECT_FALSE(is_http_url(" http://127.0.0.1/"));
    HttpClient client;
    auto answer = client.post_json("file:///etc/passwd", "{}");
    ASSERT_FALSE(answer.ok());
    EXPECT_EQ(answer.error().text, "error sending request: URL scheme is not allowed (only http and https)");
}

TEST(HttpClient, RefusedConnectionCarriesCurlsText) {
    // Port 1 on loopback: nothing listens there.
    HttpClient client(ClientOptions{std::chrono::milliseconds(2000), {}});
    auto answer = client.post_json("http://127.0.0.1:1/", "{}");
    ASSERT_FALSE(answer.ok());
    EXPECT_EQ(answer.error().text.rfind("error sending request: ", 0), 0u);
    EXPECT_EQ(answer.error().text.find("127.0.0.1:1/"), std::string::npos);
}

}  // namespace
}  // namespace pelmor::http
