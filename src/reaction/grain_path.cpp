// The grain-scale diffusion model as the diffusion method of the reactive step.
#include "reaction/react_detail.hpp"

namespace torva::reaction_detail {

// The grain-scale model is not part of the program yet.  Rather than leave the
// contaminant without diffusion and report success, the step is refused.
void grain_model_path(ReactCell& rc, ContStep& /*s*/, int& ierr) {
    static const Format f(R"((/,/," Subroutine REACT:",/," -> diff_cal = 2: the grain-scale diffusion model",)"
                          R"(" is not available.",/," TORVA will stop now."))");
    rc.units.write(rc.iout, f);
    ierr = 1;
}

}  // namespace torva::reaction_detail
