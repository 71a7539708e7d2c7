#!/usr/bin/env python3
# Writes the calculator's customary-unit table (qvlib/qvltk/tcalc_units_customary.inc) from
# the definitions file of the Debian package units: each entry's factor to the SI base units
# is evaluated from the file's own definitions, so the table is made once and kept.
# Usage: tcalc_units_gen.py [/usr/share/units/definitions.units] > tcalc_units_customary.inc
import re
import sys

BASES = ["m", "kg", "s", "K", "A"]

# Calculator name -> expression over the file's names. Literal expressions stand where the
# file has no entry of that meaning (absolute zero, the number 42).
ENTRIES = [
    # time
    ("minute", "minute"), ("minutes", "minute"), ("min", "min"), ("mins", "min"),
    ("hour", "hour"), ("hours", "hour"), ("hr", "hr"), ("hrs", "hr"), ("h", "hour"),
    ("day", "day"), ("days", "day"), ("week", "week"), ("weeks", "week"),
    ("fortnight", "fortnight"), ("fortnights", "fortnight"), ("month", "month"), ("months", "month"),
    ("year", "year"), ("years", "year"), ("yr", "yr"), ("yrs", "yr"),
    ("decade", "decade"), ("decades", "decade"), ("century", "century"), ("centuries", "century"),
    ("millennium", "millennium"), ("millennia", "millennium"),
    # length
    ("inch", "inch"), ("inches", "inch"), ("foot", "foot"), ("feet", "foot"), ("ft", "ft"),
    ("yard", "yard"), ("yards", "yard"), ("yd", "yd"), ("yds", "yd"),
    ("mile", "mile"), ("miles", "mile"), ("mi", "mi"),
    ("nautical mile", "nauticalmile"), ("nautical miles", "nauticalmile"), ("nmi", "nmi"),
    ("furlong", "furlong"), ("furlongs", "furlong"), ("rod", "rod"), ("rods", "rod"),
    ("chain", "chain"), ("chains", "chain"), ("fathom", "fathom"), ("fathoms", "fathom"),
    ("league", "league"), ("leagues", "league"), ("angstrom", "angstrom"), ("angstroms", "angstrom"),
    ("micron", "micron"), ("microns", "micron"),
    ("light year", "lightyear"), ("light years", "lightyear"),
    ("lightyear", "lightyear"), ("lightyears", "lightyear"), ("ly", "lightyear"),
    ("astronomical unit", "astronomicalunit"), ("astronomical units", "astronomicalunit"),
    ("au", "au"), ("AU", "au"), ("KM", "km"), ("Km", "km"),
    # area
    ("acre", "acre"), ("acres", "acre"), ("hectare", "hectare"), ("hectares", "hectare"), ("ha", "hectare"),
    # volume
    ("gallon", "gallon"), ("gallons", "gallon"), ("gal", "gal"), ("gals", "gal"),
    ("quart", "quart"), ("quarts", "quart"), ("qt", "qt"), ("pint", "pint"), ("pints", "pint"), ("pt", "pt"),
    ("cup", "cup"), ("cups", "cup"), ("tablespoon", "tablespoon"), ("tablespoons", "tablespoon"),
    ("tbsp", "tbsp"), ("teaspoon", "teaspoon"), ("teaspoons", "teaspoon"), ("tsp", "tsp"),
    ("floz", "floz"), ("fl oz", "floz"), ("fluid oz", "floz"), ("fl ounces", "floz"), ("fluid ounces", "floz"),
    ("barrel", "barrel"), ("barrels", "barrel"), ("bbl", "bbl"), ("cc", "cc"),
    # speed and fuel economy
    ("mph", "mph"), ("kph", "kph"), ("kmh", "kph"), ("knot", "knot"), ("knots", "knot"), ("kt", "knot"),
    ("speed of light", "c"), ("the speed of light", "c"), ("c", "c"),
    ("mpg", "mpg"),
    # mass
    ("pound", "pound"), ("pounds", "pound"), ("lb", "lb"), ("lbs", "lb"),
    ("ounce", "ounce"), ("ounces", "ounce"), ("oz", "oz"), ("stone", "stone"), ("stones", "stone"),
    ("ton", "ton"), ("tons", "ton"), ("metric ton", "tonne"), ("metric tons", "tonne"),
    ("grain", "grain"), ("grains", "grain"), ("carat", "carat"), ("carats", "carat"),
    ("slug", "slug"), ("slugs", "slug"),
    # temperature and pressure
    ("rankine", "degrankine"), ("Rankine", "degrankine"), ("degR", "degR"),
    ("atm", "atm"), ("atmosphere", "atmosphere"), ("atmospheres", "atmosphere"),
    ("psi", "psi"), ("bar", "bar"), ("bars", "bar"), ("torr", "torr"),
    # constants
    ("pi", "pi"), ("absolute zero", "0 K"), ("electron charge", "e"), ("boltzmann", "boltzmann"),
    ("gravity", "gravity"), ("gee", "gravity"),
    ("baker's dozen", "bakersdozen"),
    ("the answer to life the universe and everything", "42"),
    ("the answer to life, the universe and everything", "42"),
    ("the answer to life the universe, and everything", "42"),
    ("the answer to life, the universe, and everything", "42"),
    # angles
    ("radian", "radian"), ("radians", "radian"), ("degree", "degree"), ("degrees", "degree"), ("deg", "deg"),
    # counting words and percent
    ("dozen", "dozen"), ("dozens", "dozen"), ("gross", "gross"), ("score", "score"), ("scores", "score"),
    ("pair", "pair"), ("pairs", "pair"), ("couple", "couple"), ("percent", "percent"),
    # number words
    ("zero", "0"), ("one", "one"), ("two", "two"), ("three", "three"), ("four", "four"), ("five", "five"),
    ("six", "six"), ("seven", "seven"), ("eight", "eight"), ("nine", "nine"), ("ten", "ten"),
    ("eleven", "eleven"), ("twelve", "twelve"), ("thirteen", "thirteen"), ("fourteen", "fourteen"),
    ("fifteen", "fifteen"), ("sixteen", "sixteen"), ("seventeen", "seventeen"), ("eighteen", "eighteen"),
    ("nineteen", "nineteen"), ("twenty", "twenty"), ("thirty", "thirty"), ("forty", "forty"),
    ("fifty", "fifty"), ("sixty", "sixty"), ("seventy", "seventy"), ("eighty", "eighty"), ("ninety", "ninety"),
    ("hundred", "hundred"), ("thousand", "thousand"), ("million", "million"), ("billion", "billion"),
    ("trillion", "trillion"), ("quadrillion", "quadrillion"), ("quintillion", "quintillion"),
    ("sextillion", "sextillion"), ("septillion", "septillion"), ("octillion", "octillion"),
    ("nonillion", "nonillion"), ("decillion", "decillion"), ("undecillion", "undecillion"),
    ("duodecillion", "duodecillion"), ("tredecillion", "tredecillion"),
    ("quattuordecillion", "quattuordecillion"), ("quindecillion", "quindecillion"),
    ("sexdecillion", "sexdecillion"), ("septendecillion", "septendecillion"),
    ("octodecillion", "octodecillion"), ("novemdecillion", "novemdecillion"),
    ("vigintillion", "vigintillion"), ("googol", "googol"), ("centillion", "centillion"),
]

ENGLISH = "US"          # the file's default English units
SYSTEM = "default"      # and its default unit system


def read_definitions(path):
    units, prefixes = {}, {}
    keep = [True]       # one level per open !var block
    lines = open(path, encoding="utf-8", errors="replace").read().replace("\\\n", " ").split("\n")
    skipping_block = None
    for line in lines:
        line = line.split("#", 1)[0].rstrip()
        if not line.strip():
            continue
        if line.startswith("!"):
            words = line[1:].split()
            if not words:
                continue
            verb = words[0]
            if skipping_block is not None:
                if verb == "end" + skipping_block:
                    skipping_block = None
                continue
            if verb in ("utf8", "locale"):
                skipping_block = verb
            elif verb in ("var", "varnot"):
                current = {"UNITS_ENGLISH": ENGLISH, "UNITS_SYSTEM": SYSTEM}.get(words[1])
                inside = current in words[2:]
                keep.append(keep[-1] and (inside if verb == "var" else not inside))
            elif verb == "endvar" and len(keep) > 1:
                keep.pop()
            continue
        if skipping_block is not None or not keep[-1] or line[0].isspace():
            continue
        parts = line.split(None, 1)
        name, body = parts[0], parts[1].strip() if len(parts) > 1 else ""
        if "(" in name or "[" in name:
            continue
        if name.endswith("-"):
            prefixes.setdefault(name[:-1], body)
        else:
            units.setdefault(name, body)
    return units, prefixes


class Evaluator:
    def __init__(self, units, prefixes):
        self.units, self.prefixes, self.active = units, prefixes, set()

    def unit(self, name):
        if name in self.units:
            return self.defined(name, self.units[name])
        if name in self.prefixes:   # a prefix standing alone is its number
            return self.value(self.prefixes[name]), (0,) * 5
        for cut in range(len(name) - 1, 0, -1):
            head, rest = name[:cut], name[cut:]
            if head in self.prefixes:
                try:
                    factor, dims = self.unit(rest)
                except KeyError:
                    continue
                return self.value(self.prefixes[head]) * factor, dims
        if name.endswith("s") and len(name) > 2:
            return self.unit(name[:-1])
        raise KeyError(name)

    def value(self, text):
        factor, dims = self.evaluate(text)
        if any(dims):
            raise ValueError("prefix with a dimension: " + text)
        return factor

    def defined(self, name, body):
        if body.startswith("!"):
            if body == "!dimensionless":
                return 1.0, (0,) * 5
            if name not in BASES:
                raise KeyError(name)
            return 1.0, tuple(1 if b == name else 0 for b in BASES)
        if name in self.active:
            raise ValueError("circular definition of " + name)
        self.active.add(name)
        try:
            return self.evaluate(body)
        finally:
            self.active.discard(name)

    def evaluate(self, text):
        self.tokens = re.findall(r"\d+\.?\d*(?:[eE][-+]?\d+)?|\.\d+(?:[eE][-+]?\d+)?|[A-Za-z_][A-Za-z_0-9']*|[*/^|()\-]", text)
        self.at = 0
        result = self.product()
        if self.at != len(self.tokens):
            raise ValueError("cannot read: " + text)
        return result

    def peek(self):
        return self.tokens[self.at] if self.at < len(self.tokens) else None

    def product(self):
        factor, dims = self.term()
        while self.peek() in ("*", "/", "per"):
            op = self.tokens[self.at]
            self.at += 1
            f2, d2 = self.term()
            if op == "/" or op == "per":
                factor, dims = factor / f2, tuple(a - b for a, b in zip(dims, d2))
            else:
                factor, dims = factor * f2, tuple(a + b for a, b in zip(dims, d2))
        return factor, dims

    def term(self):
        factor, dims = self.power()
        while self.peek() is not None and self.peek() not in ("*", "/", "per", ")"):
            f2, d2 = self.power()
            factor, dims = factor * f2, tuple(a + b for a, b in zip(dims, d2))
        return factor, dims

    def power(self):
        factor, dims = self.primary()
        if self.peek() == "^":
            self.at += 1
            sign = 1
            if self.peek() == "-":
                sign, self.at = -1, self.at + 1
            n = sign * int(self.tokens[self.at])
            self.at += 1
            factor, dims = factor ** n, tuple(a * n for a in dims)
        return factor, dims

    def primary(self):
        token = self.peek()
        if token is None:
            raise ValueError("expression ends early")
        self.at += 1
        if token == "(":
            result = self.product()
            if self.peek() != ")":
                raise ValueError("missing )")
            self.at += 1
            return result
        if token[0].isdigit() or token[0] == ".":
            number = float(token)
            if self.peek() == "|":
                self.at += 1
                number /= float(self.tokens[self.at])
                self.at += 1
            return number, (0,) * 5
        saved = (self.tokens, self.at)
        result = self.unit(token)
        self.tokens, self.at = saved
        return result


def main():
    path = sys.argv[1] if len(sys.argv) > 1 else "/usr/share/units/definitions.units"
    evaluator = Evaluator(*read_definitions(path))
    out = ["// Generated by scripts/tcalc_units_gen.py from the definitions file of the Debian package",
           "// units; do not edit. Rows: name, factor to the SI base units, exponents of m, kg, s, K, A.",
           "// Included as rows of a table by tcalc_units.cpp."]
    for name, expression in ENTRIES:
        factor, dims = evaluator.evaluate(expression)
        out.append('{"%s", %s, {%s}},' % (name, repr(float(factor)), ", ".join(str(d) for d in dims)))
    sys.stdout.write("\n".join(out) + "\n")


if __name__ == "__main__":
    main()
