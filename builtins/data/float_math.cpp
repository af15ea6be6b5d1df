// The functions of one float: trigonometry, logarithms, roots, rounding. The library reports nothing itself, so
// each result is judged by its value, as the power operator's is.
#include <cmath>

#include "engine/builtin.h"
#include "engine/operators.h"

namespace tav {
namespace {

bool NeverAtPole(double) { return false; }
bool Zero(double x) { return x == 0; }

// A result that is no number is a domain error, an infinite one an overflow or, at a pole, a singularity; each
// of them becomes 1.0. An underflow is no error.
template <double (*Compute)(double), bool (*AtPole)(double) = NeverAtPole>
bool FloatMathFunction(Call& call) {
    const double x = call.Float(1);
    if (std::isnan(x)) return call.Fail(Error::NotANumberResult);
    double result = Compute(x);
    CheckMathResult(call.ctx, result, AtPole(x));
    // Rounding can give -0.0, which is to print as 0.0.
    SetFloat(call.ctx, call.result, result == 0 ? 0.0 : result);
    return !call.ctx.Failed();
}

double Acos(double x) { return std::acos(x); }
double Asin(double x) { return std::asin(x); }
double Atan(double x) { return std::atan(x); }
double Ceiling(double x) { return std::ceil(x); }
double Cos(double x) { return std::cos(x); }
double Cosh(double x) { return std::cosh(x); }
double Exp(double x) { return std::exp(x); }
double Fabs(double x) { return std::fabs(x); }
double Floor(double x) { return std::floor(x); }
double Log10(double x) { return std::log10(x); }
double LogE(double x) { return std::log(x); }
double Sin(double x) { return std::sin(x); }
double Sinh(double x) { return std::sinh(x); }
double Sqrt(double x) { return std::sqrt(x); }
double Tan(double x) { return std::tan(x); }
double Tanh(double x) { return std::tanh(x); }

}  // namespace

extern const BuiltinTable kFloatMathBuiltins = {
    {Keyword::Acos, FloatMathFunction<Acos>},       {Keyword::Asin, FloatMathFunction<Asin>},
    {Keyword::Atan, FloatMathFunction<Atan>},       {Keyword::Ceiling, FloatMathFunction<Ceiling>},
    {Keyword::Cos, FloatMathFunction<Cos>},         {Keyword::Cosh, FloatMathFunction<Cosh>},
    {Keyword::Exp, FloatMathFunction<Exp>},         {Keyword::Fabs, FloatMathFunction<Fabs>},
    {Keyword::Floor, FloatMathFunction<Floor>},     {Keyword::Log10, FloatMathFunction<Log10, Zero>},
    {Keyword::LogE, FloatMathFunction<LogE, Zero>}, {Keyword::Sin, FloatMathFunction<Sin>},
    {Keyword::Sinh, FloatMathFunction<Sinh>},       {Keyword::Sqrt, FloatMathFunction<Sqrt>},
    {Keyword::Tan, FloatMathFunction<Tan>},         {Keyword::Tanh, FloatMathFunction<Tanh>},
};

}  // namespace tav
