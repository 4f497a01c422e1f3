#pragma once
// The mode part of a port string ("19200,N,8,1"), read as the Windows MODE
// command and BuildCommDCB read it. Two forms, never mixed:
//   old:  b[,p[,d[,s[,f]]]]              positional; an empty field keeps its value
//   new:  baud=b parity=p data=d stop=s  any order, each key at most once,
//         to= xon= odsr= octs= dtr= rts= idsr=
// b: a positive rate, or the MODE abbreviations 11 15 30 60 12 24 48 96 19
//    (110 ... 19200 baud); 110 baud without a stop bit count sets 2 stop bits.
// p: n, o, e, m or s (none, odd, even, mark, space), any letter case.
// d: 5 to 8 data bits.   s: 1, 1.5 or 2 stop bits.
// f: x (XON/XOFF) or p (hardware handshake).
// to, xon, odsr, octs, idsr: on or off; dtr: on, off or hs; rts: on, off, hs
// or tg. Flow control is off unless the string asks for it. Of the modem-line
// options only what a Linux tty can do is kept: xon=on as XON/XOFF, octs=on
// or rts=hs as RTS/CTS handshake; the DSR options, the DTR handshake, fixed
// DTR/RTS levels, RTS toggling and to= are read and have no effect.
// Rejected: anything else.
#include <optional>
#include <string>
#include <string_view>

#include "platform/system/serial_device.h"

// What the mode string names; members it does not name stay empty.
struct ModeSettings {
  std::optional<int> BaudRate;
  std::optional<TParity> Parity;
  std::optional<int> DataBits;
  std::optional<TStopBits> StopBits;
  bool XonXoff = false;
  bool RtsCts = false;
};

// nullopt when the string is rejected, with why (when given) saying what
// was not understood. An empty string names nothing.
std::optional<ModeSettings> ParseModeString(std::string_view mode, std::string* why = nullptr);
