#pragma once
// The lines vesta-client prints for a request and for each answer: the
// bytes in decimal and, in words, what the agent's event log would call
// them (RenderPacket with the language texts), the status and, for a
// billing request, the record text.
#include <cstdint>
#include <string>
#include <vector>

#include "codec/render_packet.h"

// "request: 0 25 3 (Read Personal[3])"
std::string DescribeRequest(const std::vector<uint8_t>& request, const TTextLookup& texts);

// "answer: 0 25 3 ... (67 bytes)", then the words, one line each.
std::vector<std::string> DescribeAnswer(const std::vector<uint8_t>& request,
                                        const std::vector<uint8_t>& answer,
                                        const TTextLookup& texts);
