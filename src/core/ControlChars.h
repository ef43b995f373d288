#pragma once

// The control characters of the reader protocol.
namespace tikora::ctl {
inline constexpr char NUL = 0;
inline constexpr char STX = 2;
inline constexpr char ETX = 3;
inline constexpr char ACK = 6;
inline constexpr char BS = 8;
inline constexpr char LF = 10;
inline constexpr char CR = 13;
inline constexpr char NAK = 21;
} // namespace tikora::ctl
