// Includes the one header that MORLA_PROBE_HEADER names: built against one
// room's library, it shows whether that room can reach the header.
#include MORLA_PROBE_HEADER
