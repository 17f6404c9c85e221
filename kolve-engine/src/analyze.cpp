// analyze_tree_engine: validation, the choice of road, and the error boundary
// that turns every internal failure into an error value.
#include "kolve/analyze.hpp"

#include <new>
#include <nlohmann/json.hpp>

#include "kolve/checked_tree.hpp"
#include "kolve/engine_error.hpp"
#include "kolve/static_analysis.hpp"

namespace kolve {

namespace {
// Checks a tree, picks its solver and returns every outcome as a value. Validation errors come
// back before any solving; a static tree goes to Monte Carlo only on request and otherwise to the
// BDD. Exceptions end in failure_from_current_exception, and write_engine_rejection turns either
// kind of refusal into text.
constexpr const char* kOutOfMemory = "内存不足，无法完成分析";
}

// Call it only inside a catch block: the bare throw needs an exception being handled and otherwise
// terminates the program. std::bad_alloc must stand before its base std::exception, as the first
// matching handler wins.
EngineFailure failure_from_current_exception() {
  try {
    throw;
  } catch (const NodeBudgetExceeded& e) {
    return EngineFailure{e.what(), false, FailureCode::node_budget};
  } catch (const WorkBudgetExceeded& e) {
    return EngineFailure{e.what(), false, FailureCode::work_budget};
  } catch (const AnalysisCancelled& e) {
    return EngineFailure{e.what(), false, FailureCode::cancelled};
  } catch (const InternalError& e) {
    return EngineFailure{e.what(), false, FailureCode::internal};
  } catch (const std::bad_alloc&) {
    return EngineFailure{kOutOfMemory, false, FailureCode::out_of_memory};
  } catch (const std::exception& e) {
    return EngineFailure{std::string("分析内部错误：") + e.what(), false, FailureCode::internal};
  } catch (...) {
    return EngineFailure{"分析内部错误", false, FailureCode::internal};
  }
}

EngineResult<TreeAnalysis> analyze_tree_engine(const Tree& tree, const EngineSettings& settings) {
  const CancelScope cancel(settings.cancel);
  try {
    CheckedTree checked = check_tree(tree);
    if (!checked.errors.empty()) return std::move(checked.errors);
    const SolveMethod method = tree.solve_method.value_or(SolveMethod::Auto);
    // Tested before the method, because the dynamic road reads solve_method itself; the other
    // order would send a dynamic tree to the static Monte Carlo solver.
    if (is_dynamic(tree)) return analyze_dynamic_tree(tree, checked.graph, settings);
    if (method == SolveMethod::MonteCarlo) return analyze_static_tree_monte_carlo(tree, checked.graph, settings);
    return analyze_static_tree_bdd(tree, checked.graph, settings);
  } catch (...) {
    return failure_from_current_exception();
  }
}

std::string write_engine_rejection(const ValidationErrors& errors) { return write_validation_errors(errors); }

std::string write_engine_rejection(const EngineFailure& failure) {
  // A failure without a code becomes a bare JSON string, one with a code an object.
  const nlohmann::json value =
      failure.code == FailureCode::none
          ? nlohmann::json(failure.message)
          : nlohmann::json{{"code", failure_code_name(failure.code)}, {"message", failure.message}};
  return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace kolve
