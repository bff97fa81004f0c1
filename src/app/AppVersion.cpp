namespace dr {
const char* AppVersion() { return "0.1.0"; }
} // namespace dr
