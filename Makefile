# The two commands of the README.
.PHONY: play test bench editor
play:
	scripts/play.sh
test:
	scripts/test.sh
bench:
	scripts/bench.sh
editor:
	scripts/play.sh mapeditor
