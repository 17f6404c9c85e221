// The static BDD road of the tree analysis.
#include "kolve/static_analysis.hpp"

namespace kolve {

EngineResult<TreeAnalysis> analyze_static_tree_bdd(const Tree&, const EngineSettings&) {
  return EngineFailure{"静态分析尚未实现"};
}

}  // namespace kolve
