#!/usr/bin/env python3
"""Writes the sample collection: a few hundred short XML documents made from the word lists
below (deterministic: the same files on every run), each with a body, its topic (a Boolean
field) and a year (an integer field), the file list that names them and the fields file the
index is built with. Run from anywhere; it writes beside itself."""

import os
import random

TOPICS = {
    "harbour": "lighthouse harbour keeper lantern fog tide pier gull rope anchor sailor storm beacon "
               "coast cliff wave boat fisherman net dock mast signal shore channel buoy",
    "garden": "garden tomato bean lettuce soil compost rake seed sprout rose hedge orchard apple pear "
              "beetle worm watering spade greenhouse blossom harvest mulch herb basil",
    "sky": "telescope star planet comet orbit moon eclipse galaxy nebula meteor observatory lens "
           "constellation astronomer night horizon saturn jupiter crater dust sky",
    "kitchen": "bread oven flour yeast butter soup kettle pan spoon recipe dough salt pepper onion "
               "garlic stew roast bake knife apron cheese honey porridge",
    "mountain": "mountain trail summit glacier valley pass boulder ridge snow avalanche hut climber "
                "rope pine marmot meadow stream cairn map compass lake",
    "workshop": "hammer chisel plank lathe saw glue clamp drawer hinge varnish carpenter bench nail "
                "screw timber oak joint workshop sawdust ruler pencil",
}
COMMON = ("the a of and to in was on with for at by from that it his her their old new small "
          "large early late every one two three many few morning evening day week year").split()
VERBS = ("found kept carried watched built mended counted cleaned painted named opened closed "
         "followed crossed measured gathered").split()


def sentence(rng, words):
    length = rng.randint(6, 14)
    picked = []
    for i in range(length):
        if i % 3 == 1:
            picked.append(rng.choice(VERBS))
        elif rng.random() < 0.5:
            picked.append(rng.choice(words))
        else:
            picked.append(rng.choice(COMMON))
    return " ".join(picked) + rng.choice([".", ".", ".", "!", "?"])


# The topic is a std type of its own as well as a Boolean field: the index then holds the
# standard terms that `_topic="harbour"` (a BSEARCH term, and the query RELDOC makes) finds.
FIELDS = "std:body:body\nstd:topic:topic\nbol:topic\nint:year\n"


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    docs = os.path.join(here, "docs")
    os.makedirs(docs, exist_ok=True)
    for old in os.listdir(docs):
        os.remove(os.path.join(docs, old))
    rng = random.Random(20261218)
    years = random.Random(1990)   # apart, so the texts stay what they were
    topics = sorted(TOPICS)
    paths = []
    for n in range(300):
        topic = topics[n % len(topics)]
        words = TOPICS[topic].split()
        paragraphs = []
        for _ in range(rng.randint(2, 4)):
            paragraphs.append(" ".join(sentence(rng, words) for _ in range(rng.randint(2, 5))))
        name = "%03d-%s.xml" % (n, topic)
        with open(os.path.join(docs, name), "w") as out:
            out.write("<doc>\n<body>\n%s\n</body>\n<topic>%s</topic>\n<year>%d</year>\n</doc>\n"
                      % ("\n\n".join(paragraphs), topic, years.randint(1990, 2025)))
        paths.append("samples/docs/" + name)
    with open(os.path.join(here, "sample.list"), "w") as out:
        out.write("\n".join(paths) + "\n")
    with open(os.path.join(here, "sample.fields"), "w") as out:
        out.write(FIELDS)


if __name__ == "__main__":
    main()
