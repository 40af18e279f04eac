VESTRANE SAMPLE FIRMWARE FILE
\resource\plugins\multimediasearchplugin.rsc
\resource\plugins\multimediasearchplugin.rsc
\resource\plugins\multimediasearchplugin.rsc
\resource\plugins\multimediasearchplugin.rsc
\resource\plugins\multimediasearchplugin.rsc
\resource\plugins\multimediasearchplugin.rsc
\resource\plugins\multimediasearchplugin.rsc
\resource\plugins\multimediasearchplugin.rsc
\resource\plugins\multimediasearchplugin.rsc
\resource\plugins\multime