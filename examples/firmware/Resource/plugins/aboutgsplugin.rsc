VESTRANE SAMPLE FIRMWARE FILE
\resource\plugins\aboutgsplugin.rsc
\resource\plugins\aboutgsplugin.rsc
\resource\plugins\aboutgsplugin.rsc
\resource\plugins\aboutgsplugin.rsc
\resource\plugins\aboutgsplugin.rsc
\resource\plugins\aboutgsplugin.rsc
\resource\plugins\aboutgsplugin.rsc
\resource\plugins\aboutgsplugin.rsc
\resource\plugins\aboutgsplugin.rsc
\resource\plugins\aboutgsplugin.rsc
\resource\plugins\aboutgsplugin.rsc
\resource\plugins\aboutgsplugin.rsc
\resource\plugins\aboutgsplugin.rsc
\resource\p