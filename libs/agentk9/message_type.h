#pragma once
// The type of a mailbox message, from its content: an X-Message-Type
// header (sms, voice, fax) decides; otherwise the first part that tells:
// audio/* is voice, image/tiff or application/pdf is fax; else SMS.
// Mail that cannot be parsed is SMS.
#include <atomic>

#include "line_reader.h"

namespace agentk9 {

// The characters are the record's group types.
enum class MessageKind : char { Sms = 'S', Voice = 'H', Fax = 'F' };

MessageKind ClassifyMessage(LineReader& reader);

// Reads at most the first 16 MiB of the file.
MessageKind ClassifyMessageFile(int fd, const std::atomic<bool>& stop);

}  // namespace agentk9
