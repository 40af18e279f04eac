VESTRANE SAMPLE FIRMWARE FILE
\resource\eikcore.rsc
\resource\eikcore.rsc
\resource\eikcore.rsc
\resource\eikcore.rsc
\resource\eikcore.rsc
\resource\eikcore.rsc
\resource\eikcore.rsc
\resource\eikcore.rsc
\resource\eikcore.rsc
\resource\eikcore.rsc
\resource\eikcore.rsc
\resource\eikcore.rsc
\resource\eikcore.rsc
\resource\