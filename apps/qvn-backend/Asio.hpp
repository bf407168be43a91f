#pragma once
// Boost.Asio and Beast as the server uses them, with the two fixes Boost 1.74 needs in C++20.

// Its awaitable header uses std::exchange without including <utility>.
#include <utility>

// It looks only for clang's old coroutine TS; clang's C++20 coroutines serve as well.
#if defined(__clang__) && defined(__cpp_impl_coroutine) && !defined(BOOST_ASIO_HAS_CO_AWAIT)
#define BOOST_ASIO_HAS_CO_AWAIT 1
#endif

#include <boost/asio.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
