// The names of the device's files on the host. The device names files in UTF-16 units, the host
// in bytes. A name that is valid UTF-16 is stored as its UTF-8, so that the host shows it as the
// device does. The two sides also hold names that have no such counterpart: UTF-16 with unpaired
// surrogates, bytes that are not UTF-8. These map to each other one to one, so that two names
// never become one file and no host file is left without a device name:
// - a byte that begins no UTF-8 sequence is the unit U+DC00 + the byte (U+DC80..U+DCFF);
// - any other unpaired surrogate is stored as the three bytes its code would take in UTF-8
//   (ED A0..BF xx), and those bytes read back as that surrogate, unless a low surrogate would
//   follow it and make a pair: then they are bytes as above.
// The few UTF-16 names whose bytes would read back as another name (U+DCC3 U+DCA9 stored as
// C3 A9 reads as U+00E9) have no host name.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace device {

// The host name of a device name (or a device path: '\' is kept); nothing when it has none.
std::optional<std::string> host_name(std::u16string_view device_text);
// The device's text for any host name (or a host path under the root).
std::u16string device_text(std::string_view host_name);

}  // namespace device
