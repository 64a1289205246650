// Uploads a 200 MiB file to a loopback sink through the blob store, and fails unless every byte
// arrived.

#include <cstdio>
#include <thread>

#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "corvel-base/text.hpp"
#include "lumvex-blob-dorva/store.hpp"

namespace corvel::bench {
namespace {

constexpr uint64_t MIB = 1 << 20;
constexpr uint64_t FILE_SIZE = 200 * MIB;

/// Gives the port.
Result<uint16_t> listen_on_loopback(const Descriptor& listener) {
  // The port stays 0, so the system picks a free one; getsockname below then overwrites the
  // address with the port chosen.
  sockaddr_in address{.sin_family = AF_INET, .sin_addr = {htonl(INADDR_LOOPBACK)}};
  auto* generic = reinterpret_cast<sockaddr*>(&address);
  socklen_t size = sizeof address;
  if (bind(listener.get(), generic, size) != 0 || listen(listener.get(), 1) != 0 ||
      getsockname(listener.get(), generic, &size) != 0) {
    return last_os_error();
  }
  return ntohs(address.sin_port);
}

/// Drops the body of one request, and answers only when all of it has come.
Result<> swallow_one_upload(const Descriptor& listener) {
  constexpr std::string_view END_OF_HEAD = "\r\n\r\n";
  const Descriptor connection(accept(listener.get(), nullptr, nullptr));
  std::string buffer(64 << 10, '\0');
  std::string head;

  // Counts only what follows the head. A read of 65,536 bytes that holds a 300-byte head, blank
  // line included, sets body to 65,236, and from then on each read counts in full. The head is
  // gathered across reads because its end may be split between two.
  for (uint64_t body = 0; body < FILE_SIZE;) {
    const size_t count = TRY(read_some(connection.get(), buffer.data(), buffer.size()));
    if (count == 0) return fail("the upload ended after {} bytes", body);

    if (head.contains(END_OF_HEAD)) {
      body += count;
    } else if (const auto halves = split_once(head.append(buffer, 0, count), END_OF_HEAD)) {
      body = halves->second.size();
    }
  }
  return write_all(connection.get(), "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n");
}

Result<> upload(const Path& file) {
  // Declared before the sink, so it is destroyed only after the sink's thread has been joined.
  const Descriptor listener(socket(AF_INET, SOCK_STREAM, 0));
  const auto port = TRY(listen_on_loopback(listener));
  const auto endpoint = TRY(http::Url::parse(fmt::format("http://127.0.0.1:{}", port)));
  const auto store = TRY(blob::BlobStore::new_with_client(endpoint, "us-east-1", "images", "key",
                                                          "secret", http::Client()));

  // The sink's own error is dropped: it then sends no 200, and the upload's result is what tells.
  const std::jthread sink([&] { swallow_one_upload(listener).ignore(); });
  // Held back rather than returned at once: leaving here on an error would join the sink while it
  // may still wait in accept, before the shutdown that wakes it.
  auto uploaded = store.put_file("image/file", file);
  shutdown(listener.get(), SHUT_RDWR);  // Frees the sink, had nobody connected.

  TRY(std::move(uploaded));
  return {};
}

Result<> run() {
  const auto folder = TRY(TempDir::create());
  const auto file = folder.path() / "image";
  // Sets the length without writing data, so the file reads as 200 MiB of zeros.
  if (ftruncate(TRY(open_file(file, O_WRONLY | O_CREAT)).get(), FILE_SIZE) != 0) {
    return last_os_error();
  }

  TRY(upload(file));
  fmt::print("{} MiB arrived\n", FILE_SIZE / MIB);
  return {};
}

}  // namespace
}  // namespace corvel::bench

int main() {
  const auto outcome = corvel::bench::run();
  if (!outcome) fmt::print(stderr, "{}\n", outcome.error().joined());
  return outcome ? 0 : 1;
}
