#include "tools/hapcore-analyze/analyze.h"

int main(int argc, char** argv) {
  return velmora::analyze::Main(argc, argv, stdout, stderr);
}
