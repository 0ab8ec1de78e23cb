#pragma once

namespace codec {

// Menu key [G]: compresses four corpora with the classifier's strategy and
// checks every round trip.
void wu_wei_codec();

}  // namespace codec
