// The empty program each core layer is linked into on its own (see
// CMakeLists.txt): it builds only while the layer needs nothing above it.
int main() { return 0; }
