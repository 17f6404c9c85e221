#include <gtest/gtest.h>

#include "kolve/http/status.hpp"

using kolve::http::status_text;

TEST(StatusText, StandardPhrasesAndUnknownCodes) {
  struct Case {
    int code;
    const char* text;
  } cases[] = {
      {200, "200 OK"},
      {201, "201 Created"},
      {400, "400 Bad Request"},
      {401, "401 Unauthorized"},
      {403, "403 Forbidden"},
      {404, "404 Not Found"},
      {408, "408 Request Timeout"},
      {413, "413 Payload Too Large"},
      {418, "418 I'm a teapot"},
      {429, "429 Too Many Requests"},
      {500, "500 Internal Server Error"},
      {502, "502 Bad Gateway"},
      {503, "503 Service Unavailable"},
      {511, "511 Network Authentication Required"},
      {299, "299 <unknown status code>"},
      {499, "499 <unknown status code>"},
      {599, "599 <unknown status code>"},
      {100, "100 Continue"},
  };
  for (const Case& c : cases) EXPECT_EQ(status_text(c.code), c.text) << c.code;
}
