// The Monte Carlo and dynamic roads of the tree analysis, until the modules
// that solve them are part of the engine: a clear error text, never a crash.
// Delete this file when analyze_static_tree_monte_carlo and
// analyze_dynamic_tree are defined by those modules.
#include "kolve/static_analysis.hpp"

namespace kolve {

EngineResult<TreeAnalysis> analyze_static_tree_monte_carlo(const Tree&, const EngineSettings&) {
  return EngineFailure{"蒙特卡罗求解尚未实现"};
}

EngineResult<TreeAnalysis> analyze_dynamic_tree(const Tree&, const EngineSettings&) {
  return EngineFailure{"动态门（PAND/SPARE/SEQ/FDEP）的求解尚未实现"};
}

}  // namespace kolve
