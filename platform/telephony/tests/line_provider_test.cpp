#include "platform/telephony/line_provider.h"
int main() { return 0; }
