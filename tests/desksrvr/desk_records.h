#pragma once
// The agent's records as the panel tests hand them to the library.
#include <cstdint>

#include "vesta/desksrvr.h"

// Configuration info whose port base (byte 2) is base.
inline TInfo InfoWithBase(uint8_t base) {
  TInfo info{};
  info.Bytes[2] = base;
  return info;
}

// A port structure of count ports.
inline TPortStruct PortCount(uint8_t count) {
  TPortStruct ports{};
  ports.Bytes[0] = count;
  return ports;
}
