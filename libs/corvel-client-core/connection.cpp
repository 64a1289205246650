/*
 * Keeps what a connection holds in one immutable state that its copies share through a pointer.
 * The accessors return references into that state, valid while a copy of the connection lives.
 */
#include "corvel-client-core/connection.hpp"

#include "corvel-http/client.hpp"

namespace corvel::client {

struct Connection::State {
  // Held by reference, so copies of the connection do not extend the service's life.
  const Service& service;
  std::string base_url;
  http::Client transport;
};

Connection::Connection(const Service& service, std::string base_url, http::Client transport)
    : state_(std::make_shared<State>(service, std::move(base_url), std::move(transport))) {}

const Service& Connection::service() const {
  return state_->service;
}

const std::string& Connection::base_url() const {
  return state_->base_url;
}

const http::Client& Connection::transport() const {
  return state_->transport;
}

http::Client default_transport() {
  return http::Client({.timeout = 15s, .connect_timeout = 15s});
}

}  // namespace corvel::client
