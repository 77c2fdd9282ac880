#pragma once
// The completion token of an awaited operation that reports its failure in `error` instead of throwing it.

#include <boost/asio/redirect_error.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/system/error_code.hpp>

namespace voro::net {

inline auto with_error(boost::system::error_code& error) {
  return boost::asio::redirect_error(boost::asio::use_awaitable, error);
}

}  // namespace voro::net
