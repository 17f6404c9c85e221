/*
 * Decodes a channel argument by checking its shape and asking the resolver for the id; a negative
 * id such as -1 ends in the wrong-type error.
 */
#include "platform/args.hpp"

namespace kolve::platform {

Result<Channel> read_channel(const ArgReader& in, std::string_view key, const Resolver& resolver) {
  const json* v = in.find(key);
  if (!v) return err(in.missing(key));
  if (v->is_object()) {
    auto id = v->find("__channel__");
    if (id != v->end() && id->is_number_unsigned()) return resolver.channel(id->get<std::uint64_t>());
  }
  return err(in.wrong_type(key, *v, "a channel"));
}

}  // namespace kolve::platform
