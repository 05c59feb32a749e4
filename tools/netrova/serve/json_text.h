// JSON text of the page's server: any bytes give valid JSON (what is not
// UTF-8 is replaced), so that odd input never ends a request with an
// exception.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

namespace netrova::serve {

inline std::string JsonText(const nlohmann::json& value) {
  return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

} // namespace netrova::serve
