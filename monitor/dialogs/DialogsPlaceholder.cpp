// The dialogs join this library one unit at a time.
namespace kx::dialogs {
int DialogCount() { return 0; }
} // namespace kx::dialogs
