#include <cstdio>
int main() { std::puts("zolt " ZOLT_VERSION_TEXT); return 0; }
