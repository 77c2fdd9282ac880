#include "dictation/media.h"

#include <future>
#include <string>

#include <gtest/gtest.h>

#include "dictation/dictation_fixture.h"
#include "raw_http_server.h"

namespace voro::dictation {
namespace {

using namespace std::chrono_literals;
using testing::RawHttpServer;

TEST(GiphyUrl, OnlyHttpsUrlsOfGiphyAndItsSubdomains) {
  struct Case {
    std::string url;
    bool giphy;
  };
  const Case cases[] = {
      {"https://giphy.com/gifs/party-parrot", true},
      {"https://media.giphy.com/media/abc/giphy.gif", true},
      {"https://MEDIA2.GIPHY.COM/media/abc/giphy.webp?cid=1", true},
      {"https://media.giphy.com:8443/a.gif", true},
      {"http://media.giphy.com/a.gif", false},
      {"https://giphy.com@evil.example/a.gif", false},
      {"https://notgiphy.com/a.gif", false},
      {"https://giphy.com.evil.example/a.gif", false},
      {"https://evil.example/media.giphy.com/a.gif", false},
      {"https://151.101.2.2/a.gif", false},
      {"https://[2a04:4e42::2]/a.gif", false},
      {"https:///a.gif", false},
      {"media.giphy.com/a.gif", false},
      {"", false},
      {"https://media.giphy.com/" + std::string(2048 - 24, 'a'), true},
      {"https://media.giphy.com/" + std::string(2049 - 24, 'a'), false},
  };
  for (const Case& c : cases) EXPECT_EQ(is_giphy_asset_url(c.url), c.giphy) << c.url.substr(0, 60);
}

TEST(MediaClipboard, TheImageWithItsHtmlAndPlainForms) {
  EXPECT_EQ(escape_html(R"(<b class="x">Tom & Jerry's</b>)"),
            "&lt;b class=&quot;x&quot;&gt;Tom &amp; Jerry&#39;s&lt;/b&gt;");
  const std::string gif = "https://media.giphy.com/media/abc/giphy.gif";
  const std::string page = "https://giphy.com/gifs/abc";
  const std::string padded_page = " " + page + " ";
  struct Case {
    const char* name;
    MediaClipboard media;
    std::string image_type, html, plain;
  };
  const Case cases[] = {
      {"leading text, no source", {"GIF89a", "image/gif", "  Congrats! ", gif, "", "a \"party\" <parrot>"},
       "image/gif",
       R"(<p>Congrats!</p><img src="https://media.giphy.com/media/abc/giphy.gif" alt="a &quot;party&quot; &lt;parrot&gt;">)",
       "Congrats!\n" + gif},
      {"no leading text, a source", {"PNG", "image/png", " ", gif, padded_page, "parrot"}, "image/png",
       R"(<img src="https://media.giphy.com/media/abc/giphy.gif" alt="parrot">)", page},
      {"webp", {"RIFF", "image/webp", "", gif, "", ""}, "image/webp",
       R"(<img src="https://media.giphy.com/media/abc/giphy.gif" alt="">)", gif},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    platform::fake::FakePasteboard pasteboard;
    ASSERT_TRUE(write_media_clipboard(pasteboard, c.media));
    const auto items = pasteboard.items();
    ASSERT_EQ(items.size(), 1U);
    const auto& entries = items[0].entries;
    ASSERT_GE(entries.size(), 3U);
    EXPECT_EQ(entries[0].type, c.image_type);
    EXPECT_EQ(entries[0].data, c.media.bytes);
    EXPECT_EQ(entries[1].type, "text/html");
    EXPECT_EQ(entries[1].data, c.html);
    EXPECT_EQ(pasteboard.text(), c.plain);
  }
  platform::fake::FakePasteboard refusing;
  refusing.fail_writes("no owner");
  EXPECT_EQ(write_media_clipboard(refusing, cases[0].media).error(), "Could not place GIPHY media on the clipboard");
}

class MediaDownloadTest : public ::testing::Test {
 protected:
  // The loopback server stands in for GIPHY: every URL on it passes.
  Result<MediaAsset, std::string> download(RawHttpServer& server, const std::string& path) {
    const std::string base = server.url("/");
    return runtime.block_on([&] {
      return download_giphy_asset(runtime, http, server.url(path),
                                  [base](std::string_view url) { return url.starts_with(base); }, kMediaDownloadLimit);
    });
  }
  static std::string answer(std::string_view head, std::string_view body) {
    return std::string(head) + "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + std::string(body);
  }

  ManualClock clock;
  net::Runtime runtime{{.clock = &clock}};
  net::HttpClient http{runtime};
};

TEST_F(MediaDownloadTest, TheContentTypeDecidesAndAnEmptyBodyIsRefused) {
  struct Case {
    std::string head;
    std::string body;
    std::string outcome;  // the content type, or the error
  };
  const Case cases[] = {
      {"HTTP/1.1 200 OK\r\n", "GIF89a", "image/gif"},
      {"HTTP/1.1 200 OK\r\nContent-Type: IMAGE/PNG; charset=binary\r\n", "PNG", "image/png"},
      {"HTTP/1.1 200 OK\r\nContent-Type: image/webp\r\n", "RIFF", "image/webp"},
      {"HTTP/1.1 200 OK\r\nContent-Type: text/html\r\n", "<html>", "GIPHY returned an unsupported media format"},
      {"HTTP/1.1 200 OK\r\nContent-Type: image/gif\r\n", "", "GIPHY returned an empty media asset"},
      {"HTTP/1.1 404 Not Found\r\nContent-Type: image/gif\r\n", "GIF89a", "GIPHY did not return a usable media asset"},
  };
  for (const Case& c : cases) {
    RawHttpServer server([&](RawHttpServer&, int socket, const std::string&) {
      RawHttpServer::send_all(socket, answer(c.head, c.body));
    });
    const auto asset = download(server, "/media/a.gif");
    if (asset) {
      EXPECT_EQ(asset->content_type, c.outcome) << c.head;
      EXPECT_EQ(asset->bytes, c.body);
    } else {
      EXPECT_EQ(asset.error(), c.outcome) << c.head;
    }
  }
}

TEST_F(MediaDownloadTest, TheBodyIsCutOffPastEightMebibytes) {
  // A Content-Length one byte over the limit is refused before any of the body is read.
  RawHttpServer lying([](RawHttpServer& server, int socket, const std::string&) {
    RawHttpServer::send_all(socket, "HTTP/1.1 200 OK\r\nContent-Length: 8388609\r\n\r\nGIF89a");
    server.hold(socket);
  });
  EXPECT_EQ(download(lying, "/a.gif").error(), "This GIPHY result is too large to paste");

  // An endless chunked body ends as soon as the total passes the limit.
  std::atomic<std::size_t> sent{0};
  RawHttpServer endless([&](RawHttpServer&, int socket, const std::string&) {
    if (!RawHttpServer::send_all(socket, "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n")) return;
    const std::string chunk = "10000\r\n" + std::string(0x10000, 'g') + "\r\n";
    while (RawHttpServer::send_all(socket, chunk)) sent += 0x10000;
  });
  EXPECT_EQ(download(endless, "/a.gif").error(), "This GIPHY result is too large to paste");

  // Exactly the limit is a media file.
  RawHttpServer largest([](RawHttpServer&, int socket, const std::string&) {
    RawHttpServer::send_all(socket, answer("HTTP/1.1 200 OK\r\n", std::string(kMaxMediaBytes, 'g')));
  });
  EXPECT_EQ(download(largest, "/a.gif")->bytes.size(), kMaxMediaBytes);
}

TEST_F(MediaDownloadTest, RedirectsAreFollowedTwiceAndOnlyOnGiphy) {
  const auto redirect_to = [](const std::string& location) {
    return "HTTP/1.1 302 Found\r\nLocation: " + location + "\r\nContent-Length: 0\r\n\r\n";
  };
  RawHttpServer server([&](RawHttpServer&, int socket, const std::string& target) {
    if (target == "/one") RawHttpServer::send_all(socket, redirect_to("/two"));
    if (target == "/two") RawHttpServer::send_all(socket, redirect_to("/final"));
    if (target == "/zero") RawHttpServer::send_all(socket, redirect_to("/one"));
    if (target == "/away") RawHttpServer::send_all(socket, redirect_to("https://evil.example/a.gif"));
    if (target == "/final") RawHttpServer::send_all(socket, answer("HTTP/1.1 200 OK\r\n", "GIF89a"));
  });
  EXPECT_EQ(download(server, "/one")->bytes, "GIF89a");
  EXPECT_EQ(server.targets(), (std::vector<std::string>{"/one", "/two", "/final"}));
  EXPECT_EQ(download(server, "/zero").error(), "GIPHY did not return a usable media asset") << "a third redirect";
  EXPECT_EQ(download(server, "/away").error(), "GIPHY did not return a usable media asset");
  EXPECT_EQ(server.targets().size(), 7U) << "neither the third redirect nor the one off GIPHY is followed";
}

TEST_F(MediaDownloadTest, AStallEndsAtTheLimit) {
  struct Case {
    const char* name;
    std::string before_stall;
    std::string error;
  };
  const Case cases[] = {
      {"before the answer", "", "Could not download this GIPHY result"},
      {"inside the body", "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nGIF89a", "The GIPHY download was interrupted"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::promise<void> written;
    RawHttpServer server([&](RawHttpServer& self, int socket, const std::string&) {
      RawHttpServer::send_all(socket, c.before_stall);
      written.set_value();
      self.hold(socket);
    });
    auto pending = std::async(std::launch::async, [&] { return download(server, "/a.gif"); });
    written.get_future().wait();
    // The client reads what was sent before the limit passes.
    std::this_thread::sleep_for(200ms);
    clock.advance(kMediaDownloadLimit);
    runtime.check_timers();
    EXPECT_EQ(pending.get().error(), c.error);
  }
}

class MediaDeliveryTest : public testing::DictationDesk {
 protected:
  MediaRequest request(std::string id) {
    return {std::move(id), "Congrats!", "https://media.giphy.com/media/abc/giphy.gif", "", "party parrot"};
  }
  const MediaAsset parrot{"GIF89a", "image/gif"};
};

TEST_F(MediaDeliveryTest, TheImageIsPastedOrLeftOnTheClipboard) {
  std::vector<std::string> pasted_types;
  keys.set_on_press([&](const testing::Press&) {
    const auto items = pasteboard.items();
    for (const auto& entry : items.at(0).entries) pasted_types.push_back(entry.type);
  });
  const auto pasted = deliver_downloaded_media(ports, session, request(begin()), parrot);
  ASSERT_TRUE(pasted) << pasted.error();
  EXPECT_EQ(*pasted, (DictationDelivery{"inline", std::nullopt, "slack"}));
  ASSERT_GE(pasted_types.size(), 3U);
  EXPECT_EQ(pasted_types[0], "image/gif");
  EXPECT_EQ(pasted_types[1], "text/html");
  EXPECT_FALSE(session.recent_inline(clock)) << "media is not remembered for undo";

  // Another application in front that cannot be brought back: all three forms stay on the clipboard.
  workspace.set_activation_accepted(false);
  const std::string id = begin();
  show(testing::kMail, std::nullopt);
  const auto copied = deliver_downloaded_media(ports, session, request(id), parrot);
  ASSERT_TRUE(copied) << copied.error();
  EXPECT_EQ(*copied, (DictationDelivery{"clipboard", "target_changed", "slack"}));
  EXPECT_EQ(pasteboard.items().at(0).entries.at(0).data, "GIF89a");
  EXPECT_EQ(pasteboard.text(), "Congrats!\nhttps://media.giphy.com/media/abc/giphy.gif");

  // Cancelled while downloading.
  const std::string cancelled = begin();
  ASSERT_TRUE(session.take_active(cancelled));
  EXPECT_EQ(deliver_downloaded_media(ports, session, request(cancelled), parrot).error(),
            "That dictation session was cancelled");
}

TEST_F(MediaDeliveryTest, AUrlOutsideGiphyIsRefusedAndTheSessionKeepsRunning) {
  net::Runtime runtime;
  net::HttpClient http(runtime);
  const std::string id = begin();
  MediaRequest outside = request(id);
  outside.content_url = "http://media.giphy.com/a.gif";
  const auto refused = runtime.block_on([&] { return deliver_media(ports, session, runtime, http, outside); });
  EXPECT_EQ(refused.error(), "Voro refused a media URL outside GIPHY");
  EXPECT_TRUE(session.active(id));
  EXPECT_EQ(runtime.block_on([&] { return deliver_media(ports, session, runtime, http, request("other")); }).error(),
            "That dictation session was cancelled");
}

}  // namespace
}  // namespace voro::dictation
